/*
 * Answers questions about the command line by scanning the stored arguments from the start at each
 * call. Plain switches must match a whole argument, while switches with a value match only its
 * beginning through findValueSwitch, which expects a name already in upper case.
 */
#include "client/core/ClientCommandLine.h"

#include <utility>

namespace ats::client {

ClientCommandLine::ClientCommandLine(QStringList arguments) : m_arguments(std::move(arguments)) {}

bool ClientCommandLine::hasSwitch(const QString& name) const {
    for (const QString& argument : m_arguments) {
        // The exact length also guarantees at least one character, which front() needs.
        if (argument.size() != name.size() + 1)
            continue;
        const QChar first = argument.front();
        if (first != u'-' && first != u'/' && first != u'\\')
            continue;
        if (QStringView(argument).mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

qsizetype ClientCommandLine::findValueSwitch(const QString& upperName) const {
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        const QString upper = m_arguments[i].toUpper();
        // The first character is not checked, and a longer word matches too: /BACKUPS=x is found
        // for BACKUP, with "=x" as its value.
        if (upper.size() > upperName.size() && QStringView(upper).mid(1).startsWith(upperName))
            return i;
    }
    return -1;
}

QString ClientCommandLine::SwitchValue(const QString& name) const {
    const QString upperName = name.toUpper();
    const qsizetype index = findValueSwitch(upperName);
    if (index < 0)
        return {};
    const QString upper = m_arguments[index].toUpper();
    // Skip the switch character, the name and one separator character.
    return upper.mid(1 + upperName.size() + 1).trimmed();
}

QString ClientCommandLine::SwitchValueAsGiven(const QString& name) const {
    const QString upperName = name.toUpper();
    const qsizetype index = findValueSwitch(upperName);
    if (index < 0)
        return {};
    // For /BACKUP=Daily.fbk the cut is at 1 + 6 + 1 = 8 and leaves Daily.fbk. A bare /BACKUP has
    // nothing there and gives an empty text, so SwitchPresent is needed to tell it from a missing
    // switch.
    return m_arguments[index].mid(1 + upperName.size() + 1).trimmed();
}

bool ClientCommandLine::SwitchPresent(const QString& name) const {
    return findValueSwitch(name.toUpper()) >= 0;
}

std::vector<std::string> ClientCommandLine::argumentBytes() const {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(m_arguments.size()));
    for (const QString& argument : m_arguments)
        result.push_back(argument.toStdString());
    return result;
}

} // namespace ats::client
