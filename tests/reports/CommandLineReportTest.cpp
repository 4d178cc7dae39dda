// The command line's period switches, the report mail's settings, and the unattended run of the
// real program end to end: a period, an export, a mail with its attachment to a small SMTP server
// on loopback, mail.log, and the exit codes of what goes wrong.

#include "client/reports/CommandLineReport.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/Codepage.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/QtWait.h"
#include "tests/support/SmtpPeer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <filesystem>
#include <fstream>

namespace {

using namespace ats::reports;
using ats::client::ClientCommandLine;
using namespace std::chrono_literals;

// Checks the command line at two levels. The tests of applyDateSwitches and reportMailSettings
// call those functions directly, with a fixed "today" and settings built in memory, so their
// results depend on neither the clock nor a database. The UnattendedRun tests start the real
// executable as a child process and judge it from outside: by exit code, standard error, exported
// files, mail.log and what the SmtpPeer received. SetUp has to commit the user and the calls
// before run() starts the child, which reads the database for itself. Switch values come out
// upper-cased, so many expectations are in capitals although the arguments are not.
struct PeriodCase {
    const char* name;
    QStringList arguments;
    QDate today;
    QDate begin, end;
};

class DateSwitches : public testing::TestWithParam<PeriodCase> {};

TEST_P(DateSwitches, GiveThePeriod) {
    const PeriodCase& c = GetParam();
    // These start values belong to no case's switches. The "none" case expects them back
    // unchanged, which shows that without a date switch the caller's period is left alone.
    QDate begin(2000, 1, 1), end(2000, 1, 2);
    // The return value is the error text, so std::nullopt means that every switch was understood.
    EXPECT_EQ(applyDateSwitches(ClientCommandLine(c.arguments), c.today, begin, end), std::nullopt);
    EXPECT_EQ(begin, c.begin);
    EXPECT_EQ(end, c.end);
}

// With today at 10 March, /DATE_LASTDAYS=7 begins on 3 March and still ends today, so the period
// covers eight calendar dates. The previous month has to cross the year in January and find 29
// February in 2012. In the last case /DATE_THISMONTH stands first on the line and still gives 1
// March over the 1 January of /DATE_BEGIN, so precedence does not follow the order of the
// arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateSwitches,
    testing::Values(PeriodCase{"none", {}, QDate(2010, 3, 10), QDate(2000, 1, 1), QDate(2000, 1, 2)},
                    PeriodCase{
                        "begin_and_end",
                        {QStringLiteral("/DATE_BEGIN=05.02.2010"), QStringLiteral("/DATE_END=2010-02-07")},
                        QDate(2010, 3, 10),
                        QDate(2010, 2, 5),
                        QDate(2010, 2, 7)},
                    PeriodCase{"last_days",
                               {QStringLiteral("/DATE_LASTDAYS=7")},
                               QDate(2010, 3, 10),
                               QDate(2010, 3, 3),
                               QDate(2010, 3, 10)},
                    PeriodCase{"previous_month_in_january",
                               {QStringLiteral("/DATE_PREVMONTH")},
                               QDate(2010, 1, 15),
                               QDate(2009, 12, 1),
                               QDate(2009, 12, 31)},
                    PeriodCase{"previous_month_in_leap_march",
                               {QStringLiteral("/DATE_PREVMONTH")},
                               QDate(2012, 3, 20),
                               QDate(2012, 2, 1),
                               QDate(2012, 2, 29)},
                    PeriodCase{"this_month",
                               {QStringLiteral("/DATE_THISMONTH")},
                               QDate(2010, 3, 10),
                               QDate(2010, 3, 1),
                               QDate(2010, 3, 10)},
                    PeriodCase{"later_switch_wins",
                               {QStringLiteral("/DATE_THISMONTH"), QStringLiteral("/DATE_BEGIN=01.01.2010")},
                               QDate(2010, 3, 10),
                               QDate(2010, 3, 1),
                               QDate(2010, 3, 10)}),
    [](const testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

TEST(DateSwitchErrors, NameTheBadValue) {
    QDate begin, end;
    // Day 32 of month 13 has the right shape but is no date, so this covers the check of the value
    // and not only of its form.
    EXPECT_EQ(applyDateSwitches(ClientCommandLine({QStringLiteral("/DATE_BEGIN=32.13.2010")}),
                                QDate(2010, 3, 10), begin, end),
              QStringLiteral("'32.13.2010' is not a valid date"));
    // The message quotes the value as the command line object holds it, so "week" comes back as
    // 'WEEK'.
    EXPECT_EQ(applyDateSwitches(ClientCommandLine({QStringLiteral("/DATE_LASTDAYS=week")}),
                                QDate(2010, 3, 10), begin, end),
              QStringLiteral("'WEEK' is not a valid integer value"));
}

TEST(ReportMail, CommandLineOverridesTheSettings) {
    ats::client::ClientSettings s;
    s.Mail_Host = "mail.office.test";
    s.Mail_Port = 2525;
    s.Mail_FromAddress = "ats@office.test";
    s.Mail_Subject = "Calls";
    // Only the recipient is given as a switch here; host, port and subject have to come through
    // from the settings object.
    const ReportMailSettings fromIni =
        reportMailSettings(s, ClientCommandLine({QStringLiteral("/MAIL_TO=a@b.test")}));
    EXPECT_EQ(fromIni.server.host, "mail.office.test");
    EXPECT_EQ(fromIni.server.port, 2525);
    EXPECT_EQ(fromIni.server.totalTimeout, 60s);
    EXPECT_EQ(fromIni.to, "A@B.TEST"); // values arrive upper-cased
    EXPECT_EQ(fromIni.subject, "Calls");
    // A port that is not a number falls back to 25, not to the 2525 of the settings: the switch
    // counts as given even when its value is unusable.
    const ReportMailSettings given = reportMailSettings(
        s, ClientCommandLine({QStringLiteral("/MAIL_PORT=abc"), QStringLiteral("/MAIL_HOST=relay"),
                              QStringLiteral("/MAIL_SUBJECT=Звонки")}));
    EXPECT_EQ(given.server.port, 25);
    EXPECT_EQ(given.server.host, "RELAY");
    // Upper-casing covers Cyrillic as well, and the subject is held in code page 1251, so the
    // UTF-8 literal is converted before the comparison.
    EXPECT_EQ(given.subject, ats::cnst::utf8ToCp1251("ЗВОНКИ"));
}

// The real program in a folder of its own beside a database with three March calls and a user.
class UnattendedRun : public ats::test::ClientFixture, public testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // The program is copied next to its report folder because the tests look for the exports
        // and mail.log in programDir(). A failed copy throws, which fails the test before anything
        // is started.
        fs::copy_file(ATS_RINGTALLY, programPath());
        fs::copy(ATS_REPORT_FOLDER, programDir() / "Report.FRF", fs::copy_options::recursive);
        installLanguageFiles();
        // The hash is made from "SECRET" because run() passes "secret" and the command line turns
        // it into capitals. The name is stored as "Ivan" and passed as "ivan", so the login also
        // relies on names being matched without regard to case.
        addUser("Ivan", ats::auth::hashPassword("SECRET"), 0);
        // The three calls differ only in the dialled number, so a test can tell them apart by
        // number and expect a count of 3.
        for (const char* number : {"84951234567", "88120000000", "84950000000"})
            database().exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                            ats::db::Date{2024, 3, 7}, ats::db::Time{10, 0, 0}, "101", "1", number,
                            ats::db::Time{0, 1, 0}, std::nullopt, "", std::nullopt, 0, 0, 1);
        // The child process works in a transaction of its own and would not see rows that are
        // still uncommitted here.
        database().commit();
    }

    // An exit code of -1 stands for a child that crashed or was killed, so it can't be mistaken
    // for success.
    struct Run {
        int exitCode = -1;
        QString err;
    };

    // Runs the program with the login and the arguments, without a display, serving the event
    // loop (and so the test's mail server) until it ends.
    Run run(QStringList arguments, const QStringList& environment = {}) {
        // Each prepend puts its argument in front, so the child gets the user, then the password,
        // then the test's own switches.
        arguments.prepend(QStringLiteral("/LOGIN_PASS=secret"));
        arguments.prepend(QStringLiteral("/LOGIN_USER=ivan"));
        ats::test::ensureQtApplication(); // the process's end is noticed in the event loop
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child would otherwise inherit the display or the Qt platform of whoever runs the
        // tests. Without these variables it has to cope with a missing display by itself.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Each setting is split at its first "=": "LC_ALL=C" gives the name LC_ALL and the value
        // C, and further "=" signs stay in the value. This comes after the removals, so a test
        // could put one of those variables back.
        for (const QString& setting : environment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(programPath().string()), arguments);
        EXPECT_TRUE(process.waitForStarted());
        // A blocking wait would deadlock a mailing run, because the child waits for replies from a
        // server that lives in this process. The 120 seconds leave room for the mail's own limit
        // of 60.
        const bool ended =
            ats::test::runEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 120s);
        if (!ended) {
            // Waiting after the kill lets the process really end before its output is read and the
            // QProcess is destroyed.
            process.kill();
            process.waitForFinished();
        }
        // The message is evaluated only when the expectation fails. In that case it uses up the
        // standard error, and the Run returned below has an empty err; otherwise the whole text is
        // still there for the caller.
        EXPECT_TRUE(ended) << process.readAllStandardError().toStdString();
        // QProcess gives a meaningful exit code only after a normal exit, hence the -1 in the
        // other case.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QString file(const char* name) const { return QString::fromStdString((programDir() / name).string()); }
    // A log that is absent reads as an empty string, so the searches in the tests simply find
    // nothing and report it.
    QString mailLog() const {
        QFile f(file("mail.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
};

TEST_F(UnattendedRun, ExportsAndMailsTheReportThenQuits) {
    // The peer has to exist before the arguments are built, since its port goes into /MAIL_PORT.
    ats::test::SmtpPeer peer;
    const Run r =
        run({QStringLiteral("/DATE_BEGIN=01.03.2024"), QStringLiteral("/DATE_END=31.03.2024"),
             QStringLiteral("/EXPORT_TO=pdf"), QStringLiteral("/MAIL_TO=boss@office.test"),
             QStringLiteral("/MAIL_HOST=127.0.0.1"), QStringLiteral("/MAIL_PORT=%1").arg(peer.port()),
             QStringLiteral("/MAIL_FROMADDRESS=ats@office.test"), QStringLiteral("/MAIL_SUBJECT=Звонки"),
             QStringLiteral("/QUIT")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The file extension is the switch's upper-cased value, "pdf" giving export.PDF, which matters
    // where file names are case-sensitive.
    ASSERT_TRUE(QFile::exists(file("export.PDF")));
    QFile pdf(file("export.PDF"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdf.readAll();
    EXPECT_TRUE(pdfBytes.startsWith("%PDF"));

    const auto& commands = peer.commands();
    // Guards the fixed indexes below; the command at index 0 comes before MAIL FROM and is not
    // compared.
    ASSERT_GE(commands.size(), 4U);
    EXPECT_EQ(commands[1], "MAIL FROM:<ATS@OFFICE.TEST>");
    EXPECT_EQ(commands[2], "RCPT TO:<BOSS@OFFICE.TEST>");
    const std::string& m = peer.message();
    EXPECT_NE(m.find("From: \"ATS Ringtally\" <ATS@OFFICE.TEST>\r\n"), std::string::npos) << m.substr(0, 600);
    EXPECT_NE(m.find("To: BOSS@OFFICE.TEST\r\n"), std::string::npos);
    // Follows the subject's way through the program: upper-cased, held in code page 1251, recoded
    // to KOI8-R, then sent as a base64 encoded word.
    const std::string koi8Subject = ats::cnst::cp1251ToKoi8r(ats::cnst::utf8ToCp1251("ЗВОНКИ"));
    EXPECT_NE(m.find("Subject: =?koi8-r?B?" +
                     QByteArray::fromStdString(koi8Subject).toBase64().toStdString() + "?="),
              std::string::npos);
    EXPECT_NE(m.find("\r\n\r\nThis mail send by program ATS Ringtally\r\n"), std::string::npos);
    // The exported file rides along, byte for byte.
    const auto at = m.find("filename=\"export.PDF\"\r\n\r\n");
    ASSERT_NE(at, std::string::npos);
    // The 25 is the length of the marker searched for above: 21 characters for the file name
    // attribute and 4 for the two line ends. The data runs up to the next "--", which opens a MIME
    // boundary and can't occur inside base64. Line breaks in between do no harm, as fromBase64
    // skips characters outside its alphabet.
    const std::string encoded = m.substr(at + 25, m.find("--", at + 25) - at - 25);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(encoded)), pdfBytes);

    const QString log = mailLog();
    const auto connected = log.indexOf(QStringLiteral(" Connected\r\n"));
    const auto sendTo = log.indexOf(QStringLiteral(" Send Message to BOSS@OFFICE.TEST\r\n"));
    const auto queued = log.indexOf(QStringLiteral(" 250 queued\r\n"));
    const auto disconnected = log.indexOf(QStringLiteral(" Disconnected\r\n"));
    // indexOf gives -1 for a line that is not there. With the first position known to be 0 or
    // more, the strict chain below fails for a missing line as well as for a wrong order.
    EXPECT_GE(connected, 0) << log.toStdString();
    EXPECT_LT(connected, sendTo);
    EXPECT_LT(sendTo, queued);
    EXPECT_LT(queued, disconnected);
}

TEST_F(UnattendedRun, ExportsTheWindowsLogWithThePeriodInTheSameFormUnderAnyLocale) {
    // One call outside the period, which the grid must not show.
    database().exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    ats::db::Date{2024, 4, 2}, ats::db::Time{9, 0, 0}, "101", "1", "84957777777",
                    ats::db::Time{0, 1, 0}, std::nullopt, "", std::nullopt, 0, 0, 1);
    // SetUp has already committed its own rows, so this extra call needs a commit of its own
    // before the child can see it.
    database().commit();
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        // Removes the export of the previous locale, so that a run which writes nothing can't pass
        // on the old file.
        QFile::remove(file("export.CSV"));
        const Run r = run({QStringLiteral("/DATE_BEGIN=01.03.2024"), QStringLiteral("/DATE_END=31.03.2024"),
                           QStringLiteral("/EXPORT_TO=csv"), QStringLiteral("/QUIT")},
                          {QStringLiteral("LC_ALL=%1").arg(QLatin1String(locale)),
                           QStringLiteral("LANG=%1").arg(QLatin1String(locale))});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile csv(file("export.CSV"));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        // The CSV is written in code page 1251 and has to be converted before it can be compared
        // with Cyrillic literals.
        const QString text = QString::fromStdString(ats::cnst::cp1251ToUtf8(csv.readAll().toStdString()));
        // The switches give days only; the heading shows that the period is filled out to 00:00 of
        // the first day and 23:59 of the last.
        EXPECT_TRUE(text.contains(QStringLiteral("Звонки за период с 01.03.2024 00:00 по 31.03.2024 23:59")))
            << text.left(400).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("84951234567")));
        EXPECT_FALSE(text.contains(QStringLiteral("84957777777")));
        EXPECT_TRUE(text.contains(QStringLiteral("Итого звонков: 3"))) << text.toStdString();
    }
}

TEST_F(UnattendedRun, WorkbookExportIsNamedXlsx) {
    const Run r = run({QStringLiteral("/DATE_BEGIN=01.03.2024"), QStringLiteral("/DATE_END=31.03.2024"),
                       QStringLiteral("/EXPORT_TO=xls"), QStringLiteral("/QUIT")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Here the extension is not simply the upper-cased switch value: "xls" produces export.XLSX.
    EXPECT_TRUE(QFile::exists(file("export.XLSX")));
}

TEST_F(UnattendedRun, ARefusingMailServerIsLoggedAndFailsTheRun) {
    ats::test::SmtpPeer peer(ats::test::SmtpPeer::Mode::Refusing);
    const Run r = run({QStringLiteral("/DATE_LASTDAYS=3"), QStringLiteral("/EXPORT_TO=csv"),
                       QStringLiteral("/MAIL_TO=boss@office.test"), QStringLiteral("/MAIL_HOST=127.0.0.1"),
                       QStringLiteral("/MAIL_PORT=%1").arg(peer.port()),
                       QStringLiteral("/MAIL_FROMADDRESS=ats@office.test"), QStringLiteral("/QUIT")});
    EXPECT_NE(r.exitCode, 0);
    // The export is finished before the mail is tried, so the file is there even though the run as
    // a whole fails.
    EXPECT_TRUE(QFile::exists(file("export.CSV")));
    EXPECT_TRUE(mailLog().contains(QStringLiteral("550 relaying denied"))) << mailLog().toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("BOSS@OFFICE.TEST"))) << r.err.toStdString();
}

TEST_F(UnattendedRun, ADownMailServerIsLogged) {
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
        // block, which leaves a port number with nobody listening on it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // There is no /EXPORT_TO here, so the mail is attempted even when nothing was exported.
    const Run r = run({QStringLiteral("/MAIL_TO=boss@office.test"), QStringLiteral("/MAIL_HOST=127.0.0.1"),
                       QStringLiteral("/MAIL_PORT=%1").arg(closedPort),
                       QStringLiteral("/MAIL_FROMADDRESS=a@b.test"), QStringLiteral("/QUIT")});
    EXPECT_NE(r.exitCode, 0);
    // Only the fixed beginning of the error is compared, not the text that follows it.
    EXPECT_TRUE(mailLog().contains(QStringLiteral("SMTP error: "))) << mailLog().toStdString();
}

TEST_F(UnattendedRun, ABadDateSkipsExportAndMailAndFails) {
    ats::test::SmtpPeer peer;
    const Run r = run({QStringLiteral("/DATE_BEGIN=32.13.2010"), QStringLiteral("/EXPORT_TO=pdf"),
                       QStringLiteral("/MAIL_TO=boss@office.test"), QStringLiteral("/MAIL_HOST=127.0.0.1"),
                       QStringLiteral("/MAIL_PORT=%1").arg(peer.port()), QStringLiteral("/QUIT")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("'32.13.2010' is not a valid date"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file("export.PDF")));
    // The peer is ready to accept mail, so zero connections means that the program stopped before
    // even contacting the server.
    EXPECT_EQ(peer.connections(), 0);
}

TEST_F(UnattendedRun, UnknownFormatsAndBrokenTemplatesFailClearly) {
    Run r = run({QStringLiteral("/EXPORT_TO=doc"), QStringLiteral("/QUIT")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Unknown export format \"DOC\""))) << r.err.toStdString();

    // The temporary stream closes at the end of this statement, so the template is complete on
    // disk before the child reads it. The unknown band stands on the third line, which is the
    // number expected in the message.
    std::ofstream(programDir() / "broken.rpt") << "[Report]\nTitle = x\n[Band Nowhere]\n";
    r = run(
        {QStringLiteral("/EXPORT_TO=pdf"),
         QStringLiteral("/EXPORT_TEMPLATE=") + QString::fromStdString((programDir() / "broken.rpt").string()),
         QStringLiteral("/QUIT")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 3: unknown band"))) << r.err.toStdString();
}

TEST_F(UnattendedRun, AnUnwritableTargetFailsClearly) {
    // A directory can't be opened as a file for writing whatever the user's rights are, so this
    // also works when the tests run as root, where a read-only flag would not stop the write.
    std::filesystem::create_directory(programDir() / "export.TXT"); // a folder where the file should go
    const Run r = run({QStringLiteral("/EXPORT_TO=txt"), QStringLiteral("/QUIT")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot write"))) << r.err.toStdString();
}

} // namespace
