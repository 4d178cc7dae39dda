#pragma once

#include "client/core/ClientTexts.h"
#include "shared/lang/LanguageFile.h"

#include <QString>
#include <QStringList>

#include <filesystem>

namespace ats::client {

// The user-interface language: the language folder beside the program ("LanguageRingtally"), the
// current language file and the message texts looked up in it. The windows translate themselves
// from language() (the translator of the window layer); everything here is window-free.
class ClientLanguage final {
public:
    static constexpr const char* kFolderName = "LanguageRingtally";

    ClientLanguage() = default;
    explicit ClientLanguage(std::filesystem::path folder);

    const std::filesystem::path& folder() const noexcept { return m_folder; }
    // The names of the languages of the folder ("*.lng" up to the first "."), sorted.
    QStringList available() const;

    // Loads "<name>.lng" of the folder. A missing or unreadable file, and a name holding a folder
    // separator, leave the built-in texts in force; problem() then says why (and is empty after a
    // successful load).
    void select(const QString& name);
    const QString& name() const noexcept { return m_name; }
    const QString& problem() const noexcept { return m_problem; }
    const lang::LanguageFile& language() const noexcept { return m_file; }

    // The text of a key of section Messages, or its built-in default.
    QString message(const MessageText& text) const;

private:
    std::filesystem::path m_folder;
    QString m_name;
    QString m_problem;
    lang::LanguageFile m_file;
};

} // namespace ats::client
