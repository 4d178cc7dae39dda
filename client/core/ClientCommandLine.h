#pragma once

#include <QString>
#include <QStringList>

namespace ats::client {

// The client's command line. Two kinds of switches:
//  - plain switches ("TM", "DISABLE_BANNER", ...): an argument equal to the name in any case,
//    preceded by "-", "/" or "\";
//  - switches with a value (LOGIN_USER, DATE_BEGIN, QUIT, ...): the arguments are scanned in order,
//    each upper-cased; one matches when its characters from the second on begin with the name (the
//    first character is a switch character of the user's choice). The value is the rest of the
//    upper-cased argument after the name and one separator character, trimmed. The first match
//    wins, so values always arrive in upper case.
class ClientCommandLine final {
public:
    ClientCommandLine() = default;
    // The arguments without the program name.
    explicit ClientCommandLine(QStringList arguments);

    bool hasSwitch(const QString& name) const;
    // The value of a switch with a value; empty when the switch is missing.
    QString SwitchValue(const QString& name) const;
    // The value as typed, its case kept (a file path): otherwise found and cut like SwitchValue.
    QString SwitchValueAsGiven(const QString& name) const;
    // Whether an argument matches the switch with a value (QUIT, EXPORT_TO, ... are given bare).
    bool SwitchPresent(const QString& name) const;

    const QStringList& arguments() const noexcept { return m_arguments; }
    // The arguments as UTF-8 bytes, for the shared helpers that take std::string.
    std::vector<std::string> argumentBytes() const;

private:
    // Index of the first argument that matches the switch with a value, or -1.
    qsizetype findValueSwitch(const QString& upperName) const;

    QStringList m_arguments;
};

// Names of the plain switches.
namespace switches {
inline const QString TM = QStringLiteral("TM");
inline const QString DISABLE_BANNER = QStringLiteral("DISABLE_BANNER");
inline const QString DISABLE_FOOTER = QStringLiteral("DISABLE_FOOTER");
inline const QString IMPORT_LOG_101 = QStringLiteral("IMPORT_LOG_101");
inline const QString DELETE_ALL_RECORDS_FROM_LOG = QStringLiteral("DELETE_ALL_RECORDS_FROM_LOG");
// Answers the question of an unattended maintenance switch with Yes.
inline const QString YES = QStringLiteral("YES");
// Switches with a value.
inline const QString LOGIN_USER = QStringLiteral("LOGIN_USER");
inline const QString LOGIN_PASS = QStringLiteral("LOGIN_PASS");
inline const QString QUIT = QStringLiteral("QUIT");
// The unattended backup and check: /BACKUP=<file> (the value keeps its case).
inline const QString BACKUP = QStringLiteral("BACKUP");
} // namespace switches

} // namespace ats::client
