/*
 * Ties the collector's parts together: it builds the logs, the store, the intake, the link and the
 * mailer, connects their callbacks, and takes them through start-up, running and shutdown. start()
 * reads the settings and then runs the start-up sequence, which connects the database, reads the
 * settings row, opens the link and begins the import scan. When the connection is lost, the import
 * timer stops and the restore timer tries a plain connect until one succeeds; then the whole
 * sequence runs again. Flags for a running start-up, a restore and a log failure being reported
 * keep these paths from re-entering each other. Texts are UTF-8 inside the core and are converted
 * to code page 1251 for the service log.
 */
#include "collector/core/CollectorCore.h"

#include "collector/config/ProgramSettingsRow.h"
#include "collector/config/SettingsDialogModel.h"
#include "collector/formats/AtsLineParser.h"
#include "collector/intake/CallLogStore.h"
#include "collector/intake/Intake.h"
#include "collector/intake/IntakeLink.h"
#include "collector/links/LinkManager.h"
#include "collector/logs/TextLogs.h"
#include "collector/mail/AlarmMailer.h"
#include "collector/service/CollectorLogin.h"
#include "collector/service/EventLog.h"
#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/DbError.h"
#include "shared/db/Statement.h"
#include "shared/errors/ErrorTranslation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>

namespace ats::collector {
namespace {

constexpr std::chrono::milliseconds kImportScanInterval{60000};
// Only a starting value: setRestoreInterval() can replace it on the timer.
constexpr std::chrono::milliseconds kDefaultRestoreInterval{5000};

} // namespace

// Members are initialised in the order the header declares them, so m_programDir is filled before
// m_config and m_database are built from it. They must use the member, because the parameter has
// been moved from by then.
CollectorCore::CollectorCore(std::filesystem::path programDir, std::string iniPath, Mode mode, CoreHost& host,
                             QObject* parent)
    : QObject(parent), m_programDir(std::move(programDir)), m_mode(mode), m_host(host),
      m_config(m_programDir, std::move(iniPath)), m_database(m_programDir) {
    // The logs are built first because the store, the intake, the link and the mailer are all
    // given them.
    m_logs = std::make_unique<logs::TextLogs>(m_programDir.string());
    m_logs->setFailureHandler([this](const logs::LogWriteError& error) { onLogWriteFailed(error); });
    m_logs->setRecoveryHandler([this](const std::string& file) { onLogWritesAgain(file); });
    m_store = std::make_unique<intake::CallLogStore>(m_database.connection(), m_database.TranUpdate1());
    m_store->setTextLogs(m_logs.get());
    m_store->setWarningHandler([this](std::string_view text) { m_logs->WriteServiceLog(text); });
    m_store->setBeep([this] { m_host.beep(); });
    m_intake = std::make_unique<intake::Intake>(*m_store, *m_logs, this);
    // Dates in the service log, the link notices and the alarm mail follow the exchange's date form
    // as the parser sets it up line by line (until the first line: day.month.year).
    logs::LogClock clock;
    clock.dateTimeText = [this](const std::tm& t) {
        char time[16];
        std::snprintf(time, sizeof time, " %02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
        // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
        // January 2024. The blank that starts the time text separates it from the date.
        return m_intake->parser().shortDateText(formats::Date{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday}) +
               time;
    };
    m_logs->setClock(clock);
    m_intake->setDatabaseErrorHandler([this](const db::DbError& error) { onDatabaseError(error); });
    m_links = std::make_unique<links::LinkManager>(*m_logs, links::LinkSettings{}, this);
    m_intakeLink = std::make_unique<intake::LinkManagerIntakeLink>(*m_links);
    m_intake->setLink(m_intakeLink.get());
    intake::connectLinkToIntake(*m_links, *m_intake);
    m_mailer = std::make_unique<mail::AlarmMailer>(*m_logs, clock, this);
    // A failed connect leaves two entries among the rejected lines, the general notice and then
    // the reason; a linkProblem signal adds the reason alone.
    connect(m_links.get(), &links::LinkManager::connectFailed, this, [this](const QString& reason) {
        m_intake->memLogFail().add(logs::NoticeConnectError);
        onLinkFailure(reason);
    });
    connect(m_links.get(), &links::LinkManager::linkProblem, this, &CollectorCore::onLinkFailure);
    // The link asks for the mail after a data-absence reconnect when its switch is on.
    m_links->setAlarmMail([this] { m_mailer->send(m_config.settings().mail); });

    m_serviceTimer.setSingleShot(true);
    connect(&m_serviceTimer, &QTimer::timeout, this, [this] { runStartupSequence(); });
    m_fileTimer.setInterval(kImportScanInterval);
    connect(&m_fileTimer, &QTimer::timeout, this, [this] { m_intake->ScanImportDirectory(); });
    m_restoreTimer.setInterval(kDefaultRestoreInterval);
    connect(&m_restoreTimer, &QTimer::timeout, this, [this] { tryRestore(); });

    // UpdaterHost is a private base, so the conversion is allowed only inside this class;
    // make_unique could not do it from the object itself.
    UpdaterHost& updaterHost = *this;
    m_startup = std::make_unique<DatabaseStartup>(
        m_database,
        [this] {
            // The settings come first because the wait takes its number of seconds from them, and
            // the values returned are those in effect once the wait is over.
            applyConnectionSettings();
            waitBeforeConnecting();
            return ConnectionTimeSettings{m_config.settings().connect, m_config.settings().updater};
        },
        updaterHost);
}

// Defined here, where the included headers complete the types that the class header only declares;
// the unique_ptr members need them complete to delete their objects.
CollectorCore::~CollectorCore() = default;

void CollectorCore::start() {
    // Program start and window creation: the service identity (the alarm mail's sender), then what
    // is read now; seed the ini, the language, the data-absence timer.
    m_config.readAtProgramStart();
    m_config.readAtWindowCreation();
    for (const std::string& problem : m_config.takeProblems())
        m_logs->WriteServiceLog(problem);
    // An ini that could not be read is not seeded, so nothing is saved over it.
    if (m_config.iniReadable()) {
        cnst::IniFile ini(m_config.iniPath());
        if (cnst::seedIniKeys(ini))
            ini.save(cnst::IniFile::Permissions::OwnerOnly);
    }
    loadLanguage();
    // The system's own words for the two halves of the day, accepted in exchange times besides AM/PM.
    const QLocale locale = QLocale::system();
    const std::string am = cnst::utf8ToCp1251(locale.amText().toStdString());
    const std::string pm = cnst::utf8ToCp1251(locale.pmText().toStdString());
    // The two words are set only as a pair; a locale that lacks one of them leaves the parser's
    // words unchanged.
    if (!am.empty() && !pm.empty())
        m_intake->parser().setAmPmWords(am, pm);
    const config::CollectorSettings& settings = m_config.settings();
    m_intake->parserSettings() = settings.parser;
    m_links->setSettings(settings.link);
    // Stays visible until readSettingsRow() replaces it with the exchange's status.
    setStatus(languageText("MenuItems", "WaitForRestoreConnectToDataBase",
                           "Waiting for restore connect to database..."));
    // A value of 0 minutes means the watch for missing data is off. The link received its settings
    // above, before its timer starts.
    if (settings.link.psReconnectToATSWhenDataAbsent > 0)
        m_links->startDataAbsenceTimer();

    // The service returns to its event loop and the sequence starts from the timer; the desktop
    // runs the sequence inside this call.
    if (m_mode == Mode::Service) {
        m_serviceTimer.start(std::chrono::seconds(settings.program.psWaitSecondsForStartFireBird));
    } else {
        runStartupSequence();
    }
}

void CollectorCore::loadLanguage() {
    const std::string name = m_config.settings().program.psProgramLanguage;
    m_language = lang::LanguageFile::load(languageFolder() / cnst::fileSystemPath(name + ".lng"));
    if (!m_language.error().empty())
        m_logs->WriteServiceLog(cnst::utf8ToCp1251(m_language.error()));
    // The lookup reads m_language at the moment of each call, so it finds the texts of whichever
    // file was loaded last.
    auto lookup = [this](std::string_view section, std::string_view key) {
        return m_language.value(section, key);
    };
    m_intake->setLanguageLookup(lookup);
    m_links->setLanguageLookup(lookup);
}

QString CollectorCore::languageText(std::string_view section, std::string_view key,
                                    std::string_view builtIn) const {
    return m_language.text(section, key,
                           QString::fromUtf8(builtIn.data(), static_cast<qsizetype>(builtIn.size())));
}

// Runs before the start-up's connect and before each restore attempt. The link's settings are not
// handed over here; runStartupSteps() does that after the connect.
void CollectorCore::applyConnectionSettings() {
    m_config.readAtDatabaseConnection();
    for (const std::string& problem : m_config.takeProblems())
        m_logs->WriteServiceLog(problem);
    const config::CollectorSettings& settings = m_config.settings();
    m_logs->setSettings(settings.logs);
    m_intake->parserSettings() = settings.parser;
    m_intake->setScanImportDir(settings.program.psScanImportDir);
}

void CollectorCore::waitBeforeConnecting() {
    const int seconds = m_config.settings().program.psDelayConnectToDataBase;
    if (seconds <= 0)
        return;
    // Waits while the program keeps answering (events keep running).
    QEventLoop loop;
    // The loop is the timer's context object and its quit() ends the wait. Timers and user input
    // are served meanwhile, which is why runStartupSequence() has to refuse a second entry.
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

bool CollectorCore::runStartupSequence() {
    // A call that arrives while the sequence is waiting or showing something returns at once and
    // leaves the running one alone.
    if (m_inStartup)
        return false;
    m_inStartup = true;
    // Resets the flag on every way out, exceptions included. It stands outside the try block, so
    // the sequence still counts as running while the handlers below report a failure. A failed
    // start-up is marked finished too.
    struct StartupScope {
        CollectorCore& core;
        ~StartupScope() {
            core.m_inStartup = false;
            core.m_startupFinished = true;
        }
    } scope{*this};
    // Every step's failure is caught here, where the sequence starts: a lost database is waited for,
    // anything else ends the program with its reason written down.
    try {
        return runStartupSteps();
    } catch (const db::DbError& error) {
        if (error.errorClass() == db::ErrorClass::LostConnection) {
            onConnectionLost();
            // True because the program goes on: the restore timer now runs the sequence again once
            // the database answers.
            return true;
        }
        failStartup(error.what());
    } catch (const std::exception& error) {
        failStartup(error.what());
    }
    return false;
}

bool CollectorCore::runStartupSteps() {
    // The sequence can be called before the service's delay has run out; the pending timer would
    // otherwise start it a second time.
    m_serviceTimer.stop();
    // tryRestore() arrives here with its own connection open, and run() is to make its connect
    // from a closed database.
    m_database.close();

    const DatabaseStartupResult result = m_startup->run();
    if (result.outcome == DatabaseStartupResult::Outcome::CannotConnect && m_restoring) {
        // Gone again between the restore's own connect and the start-up's (the server still coming
        // up, a database taken offline once more): the collector waits on, as for any lost
        // connection, instead of ending the service.
        restoreFailed();
        // tryRestore() stopped this timer before starting the sequence; unless it is started
        // again, no further attempt would follow.
        m_restoreTimer.start();
        return true;
    }
    if (result.outcome != DatabaseStartupResult::Outcome::Ready) {
        // The connect step and the updater have already reported why; the program ends.
        if (result.outcome == DatabaseStartupResult::Outcome::CannotConnect && !result.detail.empty())
            m_logs->WriteServiceLog(cnst::utf8ToCp1251(result.detail));
        m_host.endProgram(1);
        return false;
    }

    m_databaseVersion = result.version;
    m_config.readAtStartupEnd();
    links::LinkSettings link = m_config.settings().link;
    // The link gets its settings here and its exchange type from the row below, both before
    // autoConnect() can open it.
    m_links->setSettings(link);
    readSettingsRow();
    // After a lost database the link may still be open from before, and it is then left as it is.
    if (m_config.settings().link.miAutoConnectATS_Checked && !m_links->isOpen())
        m_links->autoConnect();
    setupImportScan();
    if (m_restoring)
        writeServiceLog("The start-up has run again: calls are stored again");
    return true;
}

void CollectorCore::failStartup(const std::string& reason) {
    const std::string text = "The start-up failed, the program ends: " + reason;
    reportToAdministrator(text);
    // Goes straight to the host, because the core's own showBox() would only write the log while
    // the restore timer is active. The program ends after the box, so the operator can read the
    // reason.
    if (m_mode == Mode::Desktop)
        m_host.showBox(BoxKind::Error, text);
    m_host.endProgram(1);
}

void CollectorCore::reportToAdministrator(const std::string& text) {
    // The service log takes code page 1251, while the system log is given the UTF-8 text.
    m_logs->WriteServiceLog(cnst::utf8ToCp1251(text));
    writeEventLog(m_config.settings().service.serviceName, text);
}

void CollectorCore::onLogWriteFailed(const logs::LogWriteError& error) {
    // Told once per file until it takes lines again; a failing service log is told to the system
    // log only (writing about it into itself would fail again).
    if (m_reportingLogFailure || !m_failingLogFiles.insert(error.file).second)
        return;
    // Writing the service log below can fail and call this handler again; the flag ends that
    // recursion. A file that fails meanwhile is turned away before it enters the set, so its next
    // failure is still reported.
    m_reportingLogFailure = true;
    const std::string text = "Cannot write the log file " + error.file + ": " +
                             cnst::cp1251ToUtf8(error.reason) + "; collecting goes on without it";
    if (error.file != m_logs->serviceLog().path())
        m_logs->WriteServiceLog(cnst::utf8ToCp1251(text));
    writeEventLog(m_config.settings().service.serviceName, text);
    m_host.setLogProblemText(QString::fromStdString(text));
    m_reportingLogFailure = false;
}

void CollectorCore::onLogWritesAgain(const std::string& file) {
    // A file that was never reported as failing needs no message about its recovery.
    if (m_failingLogFiles.erase(file) == 0)
        return;
    const std::string text = "The log file " + file + " is written again";
    reportToAdministrator(text);
    // With two files failing, the recovery of one leaves the host's text in place; it is cleared
    // when the set becomes empty.
    if (m_failingLogFiles.empty())
        m_host.setLogProblemText({});
}

void CollectorCore::onLinkFailure(const QString& reason) {
    // Why the link failed, beside the notice: in the pane of rejected lines and in the service log.
    const std::string text = "Link to the exchange: " + cnst::utf8ToCp1251(reason.toStdString());
    m_intake->memLogFail().add(text);
    m_logs->WriteServiceLog(text);
}

void CollectorCore::readSettingsRow() {
    m_settingsRow = config::readProgramSettingsRow(m_database.Tran1());
    // Reached only when the row could be read, so a database error leaves the intake and the link
    // with their previous exchange type.
    m_intake->setExchangeType(m_settingsRow.ATS_TYPE);
    m_links->setExchangeType(m_settingsRow.ATS_TYPE);
    setStatus(cnst::fromCp1251(config::exchangeStatusText(m_settingsRow)));
}

void CollectorCore::changeLanguage(const std::string& name) {
    const std::filesystem::path file(name);
    // A plain name such as "english" passes; "sub/english" has a parent path and is refused before
    // the setting is written.
    if (name.empty() || file.has_parent_path() || name == "." || name == "..")
        throw std::invalid_argument("the language name \"" + cnst::cp1251ToUtf8(name) +
                                    "\" does not name a file of the language folder");
    // Set before loadLanguage(), which takes the file name from the settings.
    m_config.setProgramLanguage(name);
    for (const std::string& problem : m_config.takeProblems())
        m_logs->WriteServiceLog(problem);
    loadLanguage();
    // The captions are rebuilt last, once the new texts are loaded.
    m_links->retranslate();
}

void CollectorCore::setMenuSwitch(std::string_view name, bool checked) {
    m_config.setMenuSwitch(name, checked);
    applySettingsInEffect();
    // Scanned calls are stored in the database, so no scan starts without a connection. Before
    // start-up is finished nothing is lost, as the sequence calls setupImportScan() itself.
    if (name == "miScanImportDir" && m_startupFinished && m_database.connection().isConnected())
        setupImportScan();
}

bool CollectorCore::checkLogin(const QString& userName, const QString& password) {
    try {
        CollectorLogin login(m_database.Tran1(), m_database.TranUpdate1());
        return login.check(cnst::utf8ToCp1251(userName.toStdString()),
                           cnst::utf8ToCp1251(password.toStdString()));
    } catch (const db::DbError& error) {
        // An error is not a rejected password, but the answer is false for both; a lost connection
        // also starts the restore.
        onDatabaseError(error);
        return false;
    }
}

QString CollectorCore::serverVersion() {
    if (!m_database.connection().isConnected())
        return {};
    try {
        db::Statement statement(m_database.Tran1(),
                                "select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database");
        db::ResultSet rows = statement.open();
        if (!rows.next() || rows.row().isNull(0))
            return {};
        return QString::fromStdString(rows.row().asTrimmed(0));
    } catch (const db::DbError& error) {
        onDatabaseError(error);
        return {};
    }
}

void CollectorCore::applyComPortSettings(const links::ComPortSettings& settings) {
    m_config.applyComPortSettings(settings);
    for (const std::string& problem : m_config.takeProblems())
        m_logs->WriteServiceLog(problem);
    // Not reached when the configuration refuses the port settings by throwing, so the link keeps
    // those it has.
    m_links->setSettings(m_config.settings().link);
}

// Works from the values already in the configuration and, unlike applyConnectionSettings(), hands
// the link its settings as well.
void CollectorCore::applySettingsInEffect() {
    for (const std::string& problem : m_config.takeProblems())
        m_logs->WriteServiceLog(problem);
    const config::CollectorSettings& settings = m_config.settings();
    m_logs->setSettings(settings.logs);
    m_intake->parserSettings() = settings.parser;
    m_intake->setScanImportDir(settings.program.psScanImportDir);
    m_links->setSettings(settings.link);
}

void CollectorCore::runSettingsDialog(const std::function<void()>& showDialog) {
    // Remembers whether the link was open, so one that was closed before the dialog is not opened
    // after it.
    const bool wasOpen = m_links->suspendForSettings();
    showDialog();
    applySettingsInEffect();
    try {
        readSettingsRow();
    } catch (const db::DbError& error) {
        // Handled here rather than passed on, so the link is still resumed when the row cannot be
        // read.
        onDatabaseError(error);
    }
    m_links->resumeAfterSettings(wasOpen);
}

void CollectorCore::setupImportScan() {
    if (m_config.settings().program.miScanImportDir_Checked) {
        // The first scan is made at once; the timer would bring it only after a full interval of
        // 60 seconds.
        m_intake->ScanImportDirectory();
        m_fileTimer.start();
    } else {
        m_fileTimer.stop();
    }
}

void CollectorCore::onDatabaseError(const db::DbError& error) {
    // A lost connection goes to the restore and shows no box; the other errors are translated for
    // the operator.
    if (error.errorClass() == db::ErrorClass::LostConnection) {
        onConnectionLost();
        return;
    }
    // The shared translation decides what the operator is told; the service writes it to its log.
    errors::TranslationOptions options;
    options.technicalInfo = m_technicalInfo;
    options.restoringConnection = m_restoreTimer.isActive();
    options.languageText = [this](const std::string& key) -> std::optional<std::string> {
        if (const auto found = m_language.value("Messages", key))
            return found->toStdString();
        return std::nullopt;
    };
    const errors::Translation translation = errors::translateDbError(error, options);
    // This is the core's own showBox(), so in service mode the translated text goes to the service
    // log.
    for (const errors::UserMessage& box : translation.boxes)
        showBox(box.kind == errors::MessageKind::Warning ? BoxKind::Warning : BoxKind::Error, box.text);
    if (translation.afterwards == errors::Afterwards::PassOn)
        m_logs->WriteServiceLog(error.what());
}

void CollectorCore::onConnectionLost() {
    // Several operations can fail over the same loss; the first starts the restore, and the rest
    // are neither counted nor logged again.
    if (m_restoreTimer.isActive())
        return;
    ++m_lostConnections;
    // Without the database imported calls could not be stored. The link is not touched; the
    // repeated start-up starts the scan again if its switch is on.
    m_fileTimer.stop();
    m_database.close();
    writeServiceLog(text("RSLostConnectToDatabaseTryReconnect",
                         "Lost connect to database Firebird Server. Try to reconnect..."));
    setStatus(languageText("MenuItems", "WaitForRestoreConnectToDataBase",
                           "Waiting for restore connect to database...") +
              QStringLiteral(" (%1)").arg(m_lostConnections));
    m_restoreTimer.start();
}

void CollectorCore::tryRestore() {
    try {
        // A plain connect first: is the database back?
        applyConnectionSettings();
        m_database.connect(m_config.settings().connect);
    } catch (const db::DbError&) {
        // The restore timer keeps running, so the next attempt follows after its interval.
        restoreFailed();
        return;
    }
    // Stopped before the sequence runs, because the wait inside it serves events and a tick would
    // begin another restore. An active timer would also make onConnectionLost() ignore a new loss.
    m_restoreTimer.stop();
    writeServiceLog("The database answers again: the start-up runs again");
    // Back: the whole start-up sequence runs again; an open link stays open.
    m_restoring = true;
    runStartupSequence();
    // The flag covers just this one run: while it is set, a failed connect leads back to waiting
    // instead of ending the program.
    m_restoring = false;
}

void CollectorCore::restoreFailed() {
    // Losses and failed attempts share one counter that a successful restore does not reset: a
    // first loss shows (1), and the first failed attempt after it (2).
    ++m_lostConnections;
    writeServiceLog(
        text("RSErrorRestoreConnectToDatabase", "Error restore connect to database Firebird Server") + " (" +
        std::to_string(m_lostConnections) + ")");
    setStatus(languageText("MenuItems", "WaitForRestoreConnectToDataBase",
                           "Waiting for restore connect to database...") +
              QStringLiteral(" (%1)").arg(m_lostConnections));
}

void CollectorCore::setStatus(const QString& text) {
    m_statusText = text;
    m_host.setStatusText(text);
}

void CollectorCore::shutdown() {
    if (m_closing)
        return;
    // Set before anything is closed, so a second call during shutdown does nothing.
    m_closing = true;
    m_serviceTimer.stop();
    m_fileTimer.stop();
    // The timers go before the link and the database; a later restore tick would connect the
    // database again.
    m_restoreTimer.stop();
    m_links->stopDataAbsenceTimer();
    m_links->closeLink();
    m_database.close();
}

void CollectorCore::writeServiceLog(const std::string& text) {
    m_logs->WriteServiceLog(cnst::utf8ToCp1251(text));
}

void CollectorCore::showBox(BoxKind kind, const std::string& text) {
    // While the database is being waited for, the desktop writes to the log as well, so no box
    // holds up the attempts.
    if (m_mode == Mode::Service || m_restoreTimer.isActive()) {
        writeServiceLog(text);
        return;
    }
    m_host.showBox(kind, text);
}

void CollectorCore::closeProgram() {
    // Asked for by the start-up's connect step or the updater, so the exit code is that of a
    // failure.
    m_host.endProgram(1);
}

void CollectorCore::reconnect() {
    m_startup->reconnect();
}

std::string CollectorCore::text(std::string_view key, std::string_view builtIn) const {
    // The result is UTF-8; code that writes it to a log converts it to code page 1251 first, as
    // writeServiceLog() does.
    return languageText("Messages", key, builtIn).toStdString();
}

} // namespace ats::collector
