/*
 * Picks one language file from a folder and looks message texts up in it, with each message's
 * built-in text as the fallback. Every select replaces the name, the file and the problem text
 * together.
 */
#include "client/core/ClientLanguage.h"

#include <utility>

namespace ats::client {

ClientLanguage::ClientLanguage(std::filesystem::path folder) : m_folder(std::move(folder)) {}

QStringList ClientLanguage::available() const {
    QStringList names;
    for (const std::filesystem::path& file : lang::languageFiles(m_folder))
        names.push_back(lang::languageName(file));
    return names;
}

void ClientLanguage::select(const QString& name) {
    m_name = name;
    // The name picks a file of the language folder; a path would lead out of it.
    if (name.contains(u'/') || name.contains(u'\\')) {
        // Drops the language loaded before, so that a rejected name does not leave it in force.
        m_file = lang::LanguageFile();
        m_problem = QStringLiteral("the language \"%1\" is not the name of a file of the language folder %2")
                        .arg(name, QString::fromStdString(m_folder.string()));
        return;
    }
    const std::filesystem::path file = m_folder / (name.toStdString() + ".lng");
    m_file = lang::LanguageFile::load(file);
    // An empty file counts as a problem only when loading also left an error text; otherwise the
    // message of an earlier select is cleared.
    if (m_file.isEmpty() && !m_file.error().empty())
        m_problem = QString::fromStdString(m_file.error());
    else
        m_problem.clear();
}

QString ClientLanguage::message(const MessageText& text) const {
    return m_file.text("Messages", text.key, QString::fromUtf8(text.builtIn));
}

} // namespace ats::client
