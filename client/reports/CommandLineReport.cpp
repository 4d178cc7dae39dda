/*
 * Carries out the report work asked for by command line switches, without a user at the screen: it
 * sets the date range, exports the report to a file and mails it. The date switches are applied to
 * a LogFilter first, and run takes such a filter together with the log rows. Within run the export
 * comes before the mail, because the exported files become the attachments and a failed export
 * stops the mail. Problems go through report, and the outcome carries the exit code back to the
 * caller.
 */
#include "client/reports/CommandLineReport.h"

#include "client/core/DataModule.h"
#include "client/core/TextFileLines.h"
#include "client/reports/ReportExport.h"
#include "client/reports/ReportFolder.h"
#include "client/reports/ReportTexts.h"
#include "shared/cnst/Codepage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <iostream>

namespace ats::reports {

using client::ClientCommandLine;

// Tries the formats in order and returns the first valid date, or nothing if none fits. The
// system's short format goes first, so it decides the order of day and month where a text could be
// read both ways.
std::optional<QDate> parseCommandLineDate(const QString& text) {
    const QString value = text.trimmed();
    QStringList formats;
    const QString shortFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    formats << shortFormat;
    // Lets a four-digit year pass where the system's format has two digits: dd.MM.yy also gives
    // dd.MM.yyyy.
    if (!shortFormat.contains(QLatin1String("yyyy")))
        formats << QString(shortFormat).replace(QLatin1String("yy"), QLatin1String("yyyy"));
    formats << QStringLiteral("dd.MM.yyyy") << QStringLiteral("d.M.yyyy") << QStringLiteral("yyyy-MM-dd");
    for (const QString& format : formats) {
        const QDate date = QDate::fromString(value, format);
        if (date.isValid()) {
            // A two-digit year means this century, as the short date format reads it.
            if (!format.contains(QLatin1String("yyyy")) && date.year() < 2000)
                return date.addYears(100);
            return date;
        }
    }
    return std::nullopt;
}

// Returns an error text, or nothing on success. Without a date switch begin and end keep their
// values. The switches are applied in a fixed order, whatever their order on the command line, so
// a later block overrides an earlier one. After an error begin may already be changed, for
// instance when the begin date was good and the end date was not.
std::optional<QString> applyDateSwitches(const ClientCommandLine& commandLine, const QDate& today,
                                         QDate& begin, QDate& end) {
    const auto notADate = [](const QString& v) { return QStringLiteral("'%1' is not a valid date").arg(v); };
    if (commandLine.SwitchPresent(switches::DATE_BEGIN)) {
        const QString v = commandLine.SwitchValue(switches::DATE_BEGIN);
        const auto d = parseCommandLineDate(v);
        if (!d)
            return notADate(v);
        begin = *d;
    }
    if (commandLine.SwitchPresent(switches::DATE_END)) {
        const QString v = commandLine.SwitchValue(switches::DATE_END);
        const auto d = parseCommandLineDate(v);
        if (!d)
            return notADate(v);
        end = *d;
    }
    if (commandLine.SwitchPresent(switches::DATE_LASTDAYS)) {
        const QString v = commandLine.SwitchValue(switches::DATE_LASTDAYS);
        bool ok = false;
        const int days = v.toInt(&ok);
        if (!ok)
            return QStringLiteral("'%1' is not a valid integer value").arg(v);
        // With today at 2024-03-15 a value of 7 gives 2024-03-08 to 2024-03-15, and 0 gives today
        // alone.
        begin = today.addDays(-days);
        end = today;
    }
    if (commandLine.SwitchPresent(switches::DATE_PREVMONTH)) {
        // Counting from the first of this month avoids any care for month lengths: on 2024-03-15
        // the range becomes 2024-02-01 to 2024-02-29, and in January it falls into the year
        // before.
        const QDate first(today.year(), today.month(), 1);
        begin = first.addMonths(-1);
        end = first.addDays(-1);
    }
    if (commandLine.SwitchPresent(switches::DATE_THISMONTH)) {
        begin = QDate(today.year(), today.month(), 1);
        end = today;
    }
    return std::nullopt;
}

// Merges the stored settings with the switches. Host, port, sender and subject can be overridden,
// the recipient comes from its switch alone, and the login, StartTLS and timeouts come from the
// settings alone.
ReportMailSettings reportMailSettings(const client::ClientSettings& s, const ClientCommandLine& commandLine) {
    ReportMailSettings m;
    const auto value = [&](const QString& name, const std::string& fallback) {
        // Presence decides, not content: a switch given with an empty value still replaces the
        // setting. Switch texts are converted to CP1251.
        return commandLine.SwitchPresent(name) ? cnst::toCp1251(commandLine.SwitchValue(name)) : fallback;
    };
    m.server.host = value(switches::MAIL_HOST, s.Mail_Host);
    if (commandLine.SwitchPresent(switches::MAIL_PORT)) {
        bool ok = false;
        const int port = commandLine.SwitchValue(switches::MAIL_PORT).toInt(&ok);
        // A port switch that is no number falls back to 25, not to the port in the settings.
        m.server.port = ok ? port : 25;
    } else
        m.server.port = s.Mail_Port;
    m.server.user = s.Mail_User;
    m.server.password = s.Mail_Password;
    m.server.startTls = s.Mail_StartTLS;
    // The one setting, in seconds, limits both a single step and the whole sending.
    m.server.stepTimeout = std::chrono::seconds(s.Mail_Timeout);
    m.server.totalTimeout = std::chrono::seconds(s.Mail_Timeout);
    m.fromAddress = value(switches::MAIL_FROMADDRESS, s.Mail_FromAddress);
    m.to = cnst::toCp1251(commandLine.SwitchValue(switches::MAIL_TO));
    m.subject = value(switches::MAIL_SUBJECT, s.Mail_Subject);
    return m;
}

// Puts the whole message together in memory, with each attachment read in full. An unreadable file
// throws, so no message is built with a part left out; run catches this and counts the mail as not
// sent. The date is passed in as finished header text.
std::string buildReportMail(const ReportMailSettings& m, const QStringList& attachments,
                            std::string_view rfc2822Date) {
    std::vector<mail::MailAttachment> files;
    for (const QString& path : attachments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Cannot read " + path.toStdString() +
                                     " to attach it: " + file.errorString().toStdString());
        mail::MailAttachment a;
        a.fileName = QFileInfo(path).fileName().toStdString();
        a.bytes = file.readAll().toStdString();
        // Upper case makes pdf and PDF equal. A suffix not listed here leaves the attachment's
        // default content type.
        const QString suffix = QFileInfo(path).suffix().toUpper();
        if (suffix == QLatin1String("PDF"))
            a.contentType = "application/pdf";
        else if (suffix == QLatin1String("XLSX"))
            a.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        else if (suffix == QLatin1String("JPG"))
            a.contentType = "image/jpeg";
        else if (suffix == QLatin1String("HTML"))
            a.contentType = "text/html";
        else if (suffix == QLatin1String("CSV") || suffix == QLatin1String("TXT"))
            a.contentType = "text/plain";
        files.push_back(std::move(a));
    }
    std::string subject = m.subject;
    // A line break would end the Subject header early and turn the rest of the text into further
    // header lines.
    std::erase_if(subject, [](char c) { return c == '\r' || c == '\n'; });
    const std::vector<std::string> headers = {
        "Date: " + std::string(rfc2822Date),
        "From: " + mail::koi8DisplayName("ATS Ringtally") + " <" + m.fromAddress + ">",
        "To: " + m.to,
        "Subject: " + mail::koi8HeaderText(subject),
    };
    return mail::buildMimeMessage(headers, "\r\nThis mail send by program ATS Ringtally\r\n", files);
}

// The relative date switches count from the day given here, not from the clock at the time they
// are applied.
CommandLineReport::CommandLineReport(client::DataModule& dataModule, QDate today)
    : m_dataModule(dataModule), m_today(today) {}

// A handler in m_report takes the message alone. Otherwise it goes to stderr, and also to the
// screen unless the quit switch is present.
void CommandLineReport::report(const QString& text) {
    if (m_report) {
        m_report(text);
        return;
    }
    std::cerr << text.toLocal8Bit().constData() << std::endl;
    if (!m_dataModule.commandLine().SwitchPresent(client::switches::QUIT))
        m_dataModule.showMessage(errors::MessageKind::Error, text);
}

// Returns false once a bad switch has been reported. The times are then untouched, but dateBegin
// may already have changed.
bool CommandLineReport::applyDates(LogFilter& filter) {
    if (const auto error =
            applyDateSwitches(m_dataModule.commandLine(), m_today, filter.dateBegin, filter.dateEnd)) {
        report(*error);
        return false;
    }
    // The times are set to cover whole days even when no date switch is present.
    filter.timeBegin = QTime(0, 0, 0);
    filter.timeEnd = QTime(23, 59, 59);
    return true;
}

// Finds a file whose name on disk may differ in letter case from the one given. With base
// /opt/frf, the path Calls.FR3 can return /opt/frf/calls.fr3. An exact match is taken at once, and
// an absolute path ignores base.
QString findIgnoringCase(const QString& path, const QString& base) {
    const QString absolute = QDir::cleanPath(QDir(base).absoluteFilePath(path));
    if (QFileInfo::exists(absolute))
        return absolute;
    // Walk down from the root, matching each name without regard to letter case.
    const QStringList names = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current = absolute.startsWith(u'/') ? QStringLiteral("/") : QString();
    for (const QString& name : names) {
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        QString match;
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        if (match.isEmpty())
            return absolute; // not there in any case: the caller tells
        // Goes on with the spelling found on disk, so the result can be opened on a file system
        // that tells case apart.
        current = dir.filePath(match);
    }
    return current;
}

// The switch comes first, then the setting, then the template used for printing. Only the switch
// value is resolved against PathFrf and matched without regard to case.
QString CommandLineReport::exportTemplatePath() const {
    const ClientCommandLine& cl = m_dataModule.commandLine();
    if (cl.SwitchPresent(switches::EXPORT_TEMPLATE))
        return findIgnoringCase(cl.SwitchValue(switches::EXPORT_TEMPLATE),
                                cnst::fromCp1251(m_dataModule.settings().PathFrf));
    const client::ClientSettings& s = m_dataModule.settings();
    if (!s.Export_Template.empty())
        return cnst::fromCp1251(s.Export_Template);
    return printTemplatePath(cnst::fromCp1251(s.PathFrf));
}

// True if a switch asks for a date range, an export or a mail. The template, quit and other mail
// switches only modify such a run and do not count by themselves.
bool CommandLineReport::wanted() const {
    const ClientCommandLine& cl = m_dataModule.commandLine();
    for (const QString& name :
         {switches::DATE_BEGIN, switches::DATE_END, switches::DATE_LASTDAYS, switches::DATE_PREVMONTH,
          switches::DATE_THISMONTH, switches::EXPORT_TO, switches::MAIL_TO})
        if (cl.SwitchPresent(name))
            return true;
    return false;
}

// Gives the outcome of a run that stops before run is called. An empty reason prints nothing,
// which suits a problem already reported, as applyDates does.
UnattendedOutcome CommandLineReport::skipRest(const QString& reason) {
    if (!reason.isEmpty())
        report(reason);
    UnattendedOutcome outcome;
    // Export, mail and quit are skipped; a run that was to end by itself says it failed.
    outcome.quit = m_dataModule.commandLine().SwitchPresent(client::switches::QUIT);
    outcome.exitCode = client::ExitFailure;
    return outcome;
}

// Does the export and then the mail, each only if its switch is present. The caller's filter stays
// as it is, since flagDirection is overwritten in a copy.
UnattendedOutcome CommandLineReport::run(const LogFilter& given,
                                         std::shared_ptr<const ReportDataset> logRows) {
    const ClientCommandLine& cl = m_dataModule.commandLine();
    UnattendedOutcome outcome;
    outcome.quit = cl.SwitchPresent(client::switches::QUIT);
    LogFilter filter = given;
    filter.flagDirection = -1;
    bool exportFailed = false;

    if (cl.SwitchPresent(switches::EXPORT_TO)) {
        // Assumed failed until the export has gone through, so an unknown format or any of the
        // exceptions caught below leaves it set without further code.
        exportFailed = true;
        const QString formatName = cl.SwitchValue(switches::EXPORT_TO);
        const auto format = exportFormatByName(formatName);
        QStringList known;
        for (ExportFormat f : allExportFormats())
            known << exportFormatName(f);
        if (!format) {
            report(reportMessage(rt::UnknownFormat).arg(formatName, known.join(QStringLiteral(", "))));
        } else {
            const QString target = QDir(QString::fromStdString(m_dataModule.programDir().string()))
                                       .filePath(exportFileName(*format));
            // Worked out before the try block because the handlers below name the path in their
            // messages.
            const QString templatePath = exportTemplatePath();
            try {
                const bool ok = m_dataModule.guarded([&] {
                    ReportInputs inputs = reportInputs(m_dataModule, filter);
                    // The log rows come from the caller and are added after the data module's own
                    // datasets.
                    inputs.setDataset(QStringLiteral("frxDBDataset1"), logRows);
                    const auto layout = std::make_shared<const ReportTemplate>(loadTemplate(templatePath));
                    const PreparedReport prepared = prepareReport(layout, inputs);
                    ExportOptions options;
                    options.textInCp1251 = m_dataModule.settings().Export_TextInCp1251;
                    outcome.exported = exportReport(prepared, *format, target, options);
                });
                // A false result from guarded means the export did not complete even though no
                // exception arrived here, so it gets a message of its own.
                exportFailed = !ok;
                if (!ok)
                    report(reportMessage(rt::ExportRefused));
            } catch (const TemplateError& error) {
                report(reportMessage(rt::TemplateUnusable)
                           .arg(QDir::toNativeSeparators(templatePath), QString::fromUtf8(error.what())));
            } catch (const ReportError& error) {
                report(reportMessage(rt::TemplateFailed)
                           .arg(QDir::toNativeSeparators(templatePath), error.text()));
            } catch (const ExportError& error) {
                report(error.text());
            }
        }
    }

    if (cl.SwitchPresent(switches::MAIL_TO)) {
        // Without an export switch exportFailed is still false, and the mail goes out with no
        // exported file attached.
        if (exportFailed) {
            report(reportMessage(rt::MailWithoutReport));
            outcome.mailSent = false;
        } else {
            const ReportMailSettings settings = reportMailSettings(m_dataModule.settings(), cl);
            const std::string logPath = (m_dataModule.programDir() / "mail.log").string();
            bool logFailed = false;
            // A log that cannot be written does not stop the mail. Only the first failure is
            // reported, so a full disk does not bring one message per line.
            const auto log = [&](std::string_view line) {
                try {
                    client::appendLine(logPath, line);
                } catch (const std::runtime_error& error) {
                    if (!logFailed)
                        report(QString::fromUtf8(error.what()));
                    logFailed = true;
                }
            };
            mail::SmtpLogWords words;
            words.sending = "Send Message to " + settings.to;
            // Building the message is inside the try block as well, so an unreadable attachment
            // ends like a failed sending: logged, reported and with mailSent false.
            try {
                const std::string message =
                    buildReportMail(settings, outcome.exported,
                                    QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString());
                const mail::SmtpResult result =
                    mail::sendSmtp(settings.server, settings.fromAddress, {settings.to}, message, log, words);
                outcome.mailSent = result.sent;
                // A sending that fails without an exception is told by the result, with its error
                // text in CP1251.
                if (!result.sent)
                    report(reportMessage(rt::MailNotSent)
                               .arg(cnst::fromCp1251(settings.to), cnst::fromCp1251(result.error)));
            } catch (const std::runtime_error& error) {
                outcome.mailSent = false;
                log(std::string("SMTP error: ") + error.what());
                report(QString::fromUtf8(error.what()));
            }
        }
    }
    // mailSent has no value when no mail was asked for, and that is no failure; only an explicit
    // false counts.
    if (exportFailed || (outcome.mailSent && !*outcome.mailSent))
        outcome.exitCode = client::ExitFailure;
    return outcome;
}

// Gathers what a template can draw on: the filter's values as variables, the data module's
// datasets under their own keys, and a runner for queries. The datasets are built from the rows
// present at this moment, while runQuery is only set up here and not called.
ReportInputs reportInputs(client::DataModule& dataModule, const LogFilter& filter) {
    ReportInputs inputs;
    setFilterVariables(inputs, filter);
    for (auto it = dataModule.reportDatasets().cbegin(); it != dataModule.reportDatasets().cend(); ++it)
        inputs.setDataset(it.key(),
                          std::make_shared<const ReportDataset>(datasetFromRows(it.value()->rows())));
    inputs.runQuery = queryRunner(dataModule.trRead());
    return inputs;
}

} // namespace ats::reports
