#include "collector/core/CollectorCore.h"

#include "collector/config/ProgramSettingsRow.h"
#include "collector/intake/CallLogStore.h"
#include "collector/intake/Intake.h"
#include "collector/intake/IntakeLink.h"
#include "collector/links/LinkManager.h"
#include "collector/logs/TextLogs.h"
#include "collector/mail/AlarmMailer.h"
#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/DbError.h"
#include "shared/errors/ErrorTranslation.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace ats::collector {
namespace {

constexpr std::chrono::milliseconds kImportScanInterval{60000};
constexpr std::chrono::milliseconds kDefaultRestoreInterval{5000};

} // namespace

CollectorCore::CollectorCore(std::filesystem::path programDir, std::string iniPath, Mode mode, CoreHost& host,
                             QObject* parent)
    : QObject(parent), m_programDir(std::move(programDir)), m_mode(mode), m_host(host),
      m_config(m_programDir, std::move(iniPath)), m_database(m_programDir) {
    m_logs = std::make_unique<logs::TextLogs>(m_programDir.string());
    m_store = std::make_unique<intake::CallLogStore>(m_database.connection(), m_database.TranUpdate1());
    m_store->setTextLogs(m_logs.get());
    m_store->setWarningHandler([this](std::string_view text) { m_logs->WriteServiceLog(text); });
    m_intake = std::make_unique<intake::Intake>(*m_store, *m_logs, this);
    m_intake->setDatabaseErrorHandler([this](const db::DbError& error) { onDatabaseError(error); });
    m_links = std::make_unique<links::LinkManager>(*m_logs, links::LinkSettings{}, this);
    m_intakeLink = std::make_unique<intake::LinkManagerIntakeLink>(*m_links);
    m_intake->setLink(m_intakeLink.get());
    intake::connectLinkToIntake(*m_links, *m_intake);
    m_mailer = std::make_unique<mail::AlarmMailer>(*m_logs, logs::LogClock{}, this);
    // The link asks for the mail after a data-absence reconnect when its switch is on.
    m_links->setAlarmMail([this] { m_mailer->send(m_config.settings().mail); });

    m_serviceTimer.setSingleShot(true);
    connect(&m_serviceTimer, &QTimer::timeout, this, [this] { runStartupSequence(); });
    m_fileTimer.setInterval(kImportScanInterval);
    connect(&m_fileTimer, &QTimer::timeout, this, [this] { m_intake->ScanImportDirectory(); });
    m_restoreTimer.setInterval(kDefaultRestoreInterval);
    connect(&m_restoreTimer, &QTimer::timeout, this, [this] { tryRestore(); });

    UpdaterHost& updaterHost = *this;
    m_startup = std::make_unique<DatabaseStartup>(
        m_database,
        [this] {
            applyConnectionSettings();
            waitBeforeConnecting();
            return ConnectionTimeSettings{m_config.settings().connect, m_config.settings().updater};
        },
        updaterHost);
}

CollectorCore::~CollectorCore() = default;

void CollectorCore::start() {
    // Window creation: read what is read now, seed the ini, the language, the data-absence timer.
    // (The service identity was read at program start, before this object existed.)
    m_config.readAtWindowCreation();
    for (const std::string& problem : m_config.takeProblems())
        m_logs->WriteServiceLog(problem);
    if (m_config.iniReadable()) {
        cnst::IniFile ini(m_config.iniPath());
        if (cnst::seedIniKeys(ini))
            ini.save(cnst::IniFile::Permissions::OwnerOnly);
    }
    loadLanguage();
    const config::CollectorSettings& settings = m_config.settings();
    m_intake->parserSettings() = settings.parser;
    m_links->setSettings(settings.link);
    setStatus(languageText("MenuItems", "WaitForRestoreConnectToDataBase",
                           "Waiting for restore connect to database..."));
    if (settings.link.psReconnectToATSWhenDataAbsent > 0)
        m_links->startDataAbsenceTimer();

    if (m_mode == Mode::Service) {
        m_serviceTimer.start(std::chrono::seconds(settings.program.psWaitSecondsForStartFireBird));
    } else {
        runStartupSequence();
    }
}

void CollectorCore::loadLanguage() {
    const std::string name = m_config.settings().program.psProgramLanguage;
    m_language = lang::LanguageFile::load(m_programDir / "LanguageLogger" / (name + ".lng"));
    if (!m_language.error().empty())
        m_logs->WriteServiceLog(cnst::utf8ToCp1251(m_language.error()));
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
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
}

bool CollectorCore::runStartupSequence() {
    if (m_inStartup)
        return false;
    m_inStartup = true;
    m_serviceTimer.stop();
    m_database.close();

    const DatabaseStartupResult result = m_startup->run();
    if (result.outcome != DatabaseStartupResult::Outcome::Ready) {
        m_inStartup = false;
        m_startupFinished = true;
        // The connect step and the updater have already reported why; the program ends.
        if (result.outcome == DatabaseStartupResult::Outcome::CannotConnect && !result.detail.empty())
            m_logs->WriteServiceLog(cnst::utf8ToCp1251(result.detail));
        m_host.endProgram(1);
        return false;
    }

    try {
        m_config.readAtStartupEnd();
        links::LinkSettings link = m_config.settings().link;
        m_links->setSettings(link);
        readSettingsRow();
        if (m_config.settings().link.miAutoConnectATS_Checked && !m_links->isOpen())
            m_links->autoConnect();
        setupImportScan();
    } catch (const db::DbError& error) {
        onDatabaseError(error);
    }
    m_startupFinished = true;
    m_inStartup = false;
    return true;
}

void CollectorCore::readSettingsRow() {
    const config::ProgramSettingsRow row = config::readProgramSettingsRow(m_database.Tran1());
    m_intake->setExchangeType(row.ATS_TYPE);
    m_links->setExchangeType(row.ATS_TYPE);
    setStatus(cnst::fromCp1251(config::exchangeStatusText(row)));
}

void CollectorCore::setupImportScan() {
    if (m_config.settings().program.miScanImportDir_Checked) {
        m_intake->ScanImportDirectory();
        m_fileTimer.start();
    } else {
        m_fileTimer.stop();
    }
}

void CollectorCore::onDatabaseError(const db::DbError& error) {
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
    for (const errors::UserMessage& box : translation.boxes)
        showBox(box.kind == errors::MessageKind::Warning ? BoxKind::Warning : BoxKind::Error, box.text);
    if (translation.afterwards == errors::Afterwards::PassOn)
        m_logs->WriteServiceLog(error.what());
}

void CollectorCore::onConnectionLost() {
    if (m_restoreTimer.isActive())
        return;
    ++m_lostConnections;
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
        ++m_lostConnections;
        writeServiceLog(
            text("RSErrorRestoreConnectToDatabase", "Error restore connect to database Firebird Server") +
            " (" + std::to_string(m_lostConnections) + ")");
        setStatus(languageText("MenuItems", "WaitForRestoreConnectToDataBase",
                               "Waiting for restore connect to database...") +
                  QStringLiteral(" (%1)").arg(m_lostConnections));
        return;
    }
    m_restoreTimer.stop();
    // Back: the whole start-up sequence runs again; an open link stays open.
    runStartupSequence();
}

void CollectorCore::setStatus(const QString& text) {
    m_statusText = text;
    m_host.setStatusText(text);
}

void CollectorCore::shutdown() {
    if (m_closing)
        return;
    m_closing = true;
    m_serviceTimer.stop();
    m_fileTimer.stop();
    m_restoreTimer.stop();
    m_links->stopDataAbsenceTimer();
    m_links->closeLink();
    m_database.close();
}

void CollectorCore::writeServiceLog(const std::string& text) {
    m_logs->WriteServiceLog(cnst::utf8ToCp1251(text));
}

void CollectorCore::showBox(BoxKind kind, const std::string& text) {
    if (m_mode == Mode::Service || m_restoreTimer.isActive()) {
        writeServiceLog(text);
        return;
    }
    m_host.showBox(kind, text);
}

void CollectorCore::closeProgram() {
    m_host.endProgram(1);
}

void CollectorCore::reconnect() {
    m_startup->reconnect();
}

std::string CollectorCore::text(std::string_view key, std::string_view builtIn) const {
    return languageText("Messages", key, builtIn).toStdString();
}

} // namespace ats::collector
