#pragma once

// API agreed with the client and collector code: see the declarations below.

#include <QHash>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ats::lang {

// One "*.lng" file: ini form ([Section] key=value; ';' comments), UTF-8 (with or without BOM) or
// code page 1251 (detected: valid UTF-8 with non-ASCII bytes means UTF-8, anything else cp1251).
// Sections: one per window, named after the window's object name ("TfMain", "TfLogin", ...), with
// keys "<component>.Caption", "<component>.Hint", "<component>.Items" (list items separated by
// "|") and "Caption" for the window's own title; plus the sections "Messages" and "MenuItems"
// (key = text key, e.g. RSAreYouSure). In values, the two-character sequences "\n" and "\r" stand
// for line feed and carriage return. A UTF-16 file with its byte-order mark is read as well. Values
// are read as Windows reads ini values: blanks at both ends and one pair of quotes around the whole
// value are dropped, and the first of two equal keys counts.
class LanguageFile final {
public:
    LanguageFile() = default; // empty: every lookup misses
    // A missing or unreadable file gives an empty result whose error() says why.
    static LanguageFile load(const std::filesystem::path& file);

    const std::string& error() const noexcept;
    bool isEmpty() const noexcept;
    // Case-insensitive section and key.
    std::optional<QString> value(std::string_view section, std::string_view key) const;
    // builtIn when the file lacks the key.
    QString text(std::string_view section, std::string_view key, const QString& builtIn) const;

    // Parses the text of a language file given as the bytes read from it.
    static LanguageFile parse(std::string_view bytes);

private:
    // Case-folded section name -> case-folded key -> value (escapes already resolved).
    QHash<QString, QHash<QString, QString>> m_sections;
    std::string m_error;
};

// The text with its "%s" placeholders filled in order by the values (a placeholder without a value
// stays as it is).
QString fillPlaceholders(QString text, const QStringList& values);

// The "*.lng" files of a folder in the order the folder lists them (sorted by name).
std::vector<std::filesystem::path> languageFiles(const std::filesystem::path& folder);
// A file's language name: the file name up to its first ".".
QString languageName(const std::filesystem::path& file);

} // namespace ats::lang
