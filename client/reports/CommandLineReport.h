#pragma once

// The unattended run of the command line: a period from DATE_BEGIN, DATE_END, DATE_LASTDAYS,
// DATE_PREVMONTH and DATE_THISMONTH, the log of that period exported through a template
// (EXPORT_TO, EXPORT_TEMPLATE) to export.<FORMAT> in the program folder, the file mailed (MAIL_TO,
// MAIL_HOST, MAIL_PORT, MAIL_FROMADDRESS, MAIL_SUBJECT) with the session traced in mail.log, and
// the program ended (QUIT) without its window.

#include "client/core/ClientCommandLine.h"
#include "client/reports/LogReportData.h"
#include "shared/mail/SmtpMail.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ats::client {
class DataModule;
struct ClientSettings;
} // namespace ats::client

namespace ats::reports {

namespace switches {
inline const QString DATE_BEGIN = QStringLiteral("DATE_BEGIN");
inline const QString DATE_END = QStringLiteral("DATE_END");
inline const QString DATE_LASTDAYS = QStringLiteral("DATE_LASTDAYS");
inline const QString DATE_PREVMONTH = QStringLiteral("DATE_PREVMONTH");
inline const QString DATE_THISMONTH = QStringLiteral("DATE_THISMONTH");
inline const QString EXPORT_TO = QStringLiteral("EXPORT_TO");
inline const QString EXPORT_TEMPLATE = QStringLiteral("EXPORT_TEMPLATE");
inline const QString MAIL_TO = QStringLiteral("MAIL_TO");
inline const QString MAIL_HOST = QStringLiteral("MAIL_HOST");
inline const QString MAIL_PORT = QStringLiteral("MAIL_PORT");
inline const QString MAIL_FROMADDRESS = QStringLiteral("MAIL_FROMADDRESS");
inline const QString MAIL_SUBJECT = QStringLiteral("MAIL_SUBJECT");
} // namespace switches

// A date as the command line gives it: the system's short date format (also with a four-digit
// year), else dd.MM.yyyy or yyyy-MM-dd.
std::optional<QDate> parseCommandLineDate(const QString& text);

// Applies the date switches present, in their order (later ones win), to begin and end. Returns
// the conversion error of a bad value ("'32.13.2010' is not a valid date"); begin and end are then
// left as the switches before it set them.
std::optional<QString> applyDateSwitches(const client::ClientCommandLine& commandLine, const QDate& today,
                                         QDate& begin, QDate& end);

// The file that path names when letter case is not counted (command-line values arrive
// upper-cased); a relative path is taken from base. The path as given when nothing matches.
QString findIgnoringCase(const QString& path, const QString& base);

// The report mail: the [Mail] settings overridden by the command line.
struct ReportMailSettings {
    mail::SmtpServer server;
    std::string fromAddress; // envelope sender and From header address
    std::string to;
    std::string subject; // code page 1251
};
ReportMailSettings reportMailSettings(const client::ClientSettings& settings,
                                      const client::ClientCommandLine& commandLine);
// The message: From "ATS Ringtally" <sender>, To, Subject in KOI8-R, the text "\r\nThis mail send by
// program ATS Ringtally", and the files attached.
std::string buildReportMail(const ReportMailSettings& settings, const QStringList& attachments,
                            std::string_view rfc2822Date);

// The inputs every report of the client gets: the filter's variables, the data module's look-up
// datasets (DM_frx...) and queries through its read transaction.
ReportInputs reportInputs(client::DataModule& dataModule, const LogFilter& filter);

struct UnattendedOutcome {
    bool quit = false; // end the program without showing the main window
    int exitCode = 0;
    QStringList exported; // the files written
    std::optional<bool> mailSent;
};

// Runs steps 1 to 5 once at start-up. Problems are told through report() (a box when a person is
// there; always also standard error) and end an unattended run with a non-zero exit code.
class CommandLineReport final {
public:
    explicit CommandLineReport(client::DataModule& dataModule, QDate today = QDate::currentDate());

    // Where problems go; by default to standard error and, without QUIT, to a box.
    void setReporter(std::function<void(const QString&)> report) { m_report = std::move(report); }

    // Whether the command line asks for any of it: a date switch, EXPORT_TO or MAIL_TO.
    bool wanted() const;
    // Step 1 only: the period of the date switches applied to the filter. False after a bad value
    // (told through the reporter): the remaining steps are then skipped.
    bool applyDates(LogFilter& filter);
    // Steps 3 to 5 over the log the main window has opened with the filter (its rows in the
    // grid's order are the report's frxDBDataset1).
    UnattendedOutcome run(const LogFilter& filter, std::shared_ptr<const ReportDataset> logRows);
    // The remaining steps skipped for the reason told (after a bad date, or a log that could not
    // be opened): a run that was to end by itself ends with a failure.
    UnattendedOutcome skipRest(const QString& reason);

    // The template of the export: EXPORT_TEMPLATE, else Export_Template, else the print template.
    QString exportTemplatePath() const;

private:
    void report(const QString& text);

    client::DataModule& m_dataModule;
    QDate m_today;
    std::function<void(const QString&)> m_report;
};

} // namespace ats::reports
