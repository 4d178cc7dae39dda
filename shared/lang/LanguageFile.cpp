#include "shared/lang/LanguageFile.h"

#include "shared/cnst/Codepage.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <system_error>

namespace ats::lang {

namespace {

QString foldName(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed().toCaseFolded();
}

// The file's text: a byte-order mark decides; without one, valid UTF-8 is UTF-8 and anything else is
// code page 1251 (what older language files were written in).
QString decode(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const auto encoding = bytes[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE;
        bytes.remove_prefix(2);
        QStringDecoder decoder(encoding);
        return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (decoder.hasError())
            return cnst::fromCp1251(bytes);
        return text;
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// "\n" and "\r" written as two characters stand for line feed and carriage return; any other
// backslash stays as it is.
QString resolveEscapes(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u'r') {
                out += u'\r';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

// Blanks at both ends go, and one pair of matching quotes around the whole value, as Windows reads ini
// values (so a text may keep blanks at its ends by quoting it).
QString cleanValue(QStringView raw) {
    QString value = trimBlanks(raw);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

LanguageFile LanguageFile::parse(std::string_view bytes) {
    LanguageFile file;
    const QString text = decode(bytes);
    QHash<QString, QString>* section = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = trimBlanks(line);
        if (trimmed.isEmpty() || trimmed.front() == u';')
            continue;
        if (trimmed.front() == u'[') {
            const qsizetype close = trimmed.indexOf(u']');
            if (close < 0) {
                section = nullptr; // not a header this reader understands: its entries are ignored
                continue;
            }
            section = &file.m_sections[trimBlanks(QStringView(trimmed).mid(1, close - 1)).toCaseFolded()];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (section == nullptr || equals <= 0)
            continue;
        const QString key = trimBlanks(line.left(equals)).toCaseFolded();
        if (key.isEmpty() || section->contains(key))
            continue; // the first of two equal keys counts, as Windows reads them
        section->insert(key, resolveEscapes(cleanValue(line.mid(equals + 1))));
    }
    return file;
}

LanguageFile LanguageFile::load(const std::filesystem::path& path) {
    QFile in(QFile::decodeName(path.c_str()));
    if (!in.open(QIODevice::ReadOnly)) {
        LanguageFile file;
        file.m_error =
            "cannot read the language file " + path.string() + ": " + in.errorString().toStdString();
        return file;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        LanguageFile file;
        file.m_error =
            "cannot read the language file " + path.string() + ": " + in.errorString().toStdString();
        return file;
    }
    return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

const std::string& LanguageFile::error() const noexcept {
    return m_error;
}

bool LanguageFile::isEmpty() const noexcept {
    return std::all_of(m_sections.cbegin(), m_sections.cend(),
                       [](const auto& keys) { return keys.isEmpty(); });
}

std::optional<QString> LanguageFile::value(std::string_view section, std::string_view key) const {
    const auto s = m_sections.constFind(foldName(section));
    if (s == m_sections.cend())
        return std::nullopt;
    const auto k = s->constFind(foldName(key));
    if (k == s->cend())
        return std::nullopt;
    return *k;
}

QString LanguageFile::text(std::string_view section, std::string_view key, const QString& builtIn) const {
    return value(section, key).value_or(builtIn);
}

std::vector<std::filesystem::path> languageFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return files; // no folder, no languages: the built-in texts stay
    for (const auto& entry : it) {
        std::error_code ignored; // an entry that vanished or cannot be examined is simply no language
        if (!entry.is_regular_file(ignored))
            continue;
        const QString name = QFile::decodeName(entry.path().filename().c_str());
        if (name.endsWith(QStringLiteral(".lng"), Qt::CaseInsensitive))
            files.push_back(entry.path());
    }
    // Name order, letter case aside, as the Windows folder listing gives it.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const QString nameA = QFile::decodeName(a.filename().c_str());
        const QString nameB = QFile::decodeName(b.filename().c_str());
        const int folded = nameA.compare(nameB, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : nameA < nameB;
    });
    return files;
}

QString languageName(const std::filesystem::path& file) {
    const QString name = QFile::decodeName(file.filename().c_str());
    return name.left(name.indexOf(u'.'));
}

QString fillPlaceholders(QString text, const QStringList& values) {
    const QString placeholder = QStringLiteral("%s");
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(placeholder, from);
        if (at < 0)
            break;
        text.replace(at, placeholder.size(), value);
        from = at + value.size();
    }
    return text;
}

} // namespace ats::lang
