/*
 * Holds the client's database session and what hangs on it: two transactions, the lookup models,
 * the event listener, the periodic connection check and the settings. The constructor only
 * prepares these objects; the settings must be read before connectDatabase(), which takes its
 * parameters from them, and queries need the read transaction that it starts. Database errors
 * raised inside guarded() go to handleDbError(), which shows the translated boxes or passes a lost
 * connection to connectionLost(). That sets m_ending, after which guarded() runs nothing more, and
 * asks the program to quit.
 */
#include "client/core/DataModule.h"

#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/EventListener.h"
#include "shared/db/Statement.h"

#include <QLibrary>

#include <stdexcept>
#include <utility>

namespace ats::client {

namespace {

const char* const kReadLookup = "select * from ";

} // namespace

// Members are initialised in the order the class declares them: m_programDir must precede
// m_language, and m_connection must precede the two transactions built on it. The connection gets
// empty parameters here; the real ones come in connectDatabase().
DataModule::DataModule(const std::filesystem::path& programPath, ClientCommandLine commandLine, ClientUi& ui,
                       QObject* parent)
    : QObject(parent), m_programDir(programPath.parent_path()),
      m_iniPath(cnst::programIniPath(programPath.string())), m_commandLine(std::move(commandLine)), m_ui(ui),
      m_language(m_programDir / ClientLanguage::kFolderName), m_connection(db::ConnectionParams{}),
      m_read(m_connection, db::TransactionMode::Read), m_update(m_connection, db::TransactionMode::Write) {
    // The models are children of this object, so Qt deletes them in the QObject destructor, after
    // m_connection is gone. closeConnection() therefore closes them earlier.
    auto make = [this](const char* name, std::string sql, std::vector<std::string> orders = {}) {
        return new LookupModel(QString::fromUtf8(name), std::move(sql), std::move(orders), this);
    };
    m_qryPS = make("qryPS", std::string(kReadLookup) + "updater$program_settings");
    m_qryCurrency = make("qryCurrency", "select * from currency");
    m_qryCO = make("qryCO", "select * from co_line where flag_history=0 order by co");
    m_qryCO_Name = make("qryCO_Name", "select * from co_line where flag_history=0 order by co");
    m_qryCO_Operator = make("qryCO_Operator",
                            "select distinct operator from co_line where flag_history=0 order by operator");
    m_qryEXT = make("qryEXT", "select * from ext_line where flag_history=0 order by ext");
    // The sort orders are passed apart from the SQL, so this text must not carry an "order by" of
    // its own.
    m_qryEXT_Name =
        make("qryEXT_Name", "select * from ext_line where flag_history=0", {"name,ext", "ext,name"});
    m_qryEXT_Department =
        make("qryEXT_Department",
             "select distinct department from ext_line where flag_history=0 order by department");
    m_qryTariffPrice = make("qryTariffPrice", "select id_price, name from price order by name");
    m_qryAccountCode =
        make("qryAccountCode", "select * from account_code", {"name,acc_code", "acc_code,name"});
    m_qryUsers = make("qryUsers", "select * from users");
    m_connectionCheck.setInterval(kConnectionCheckInterval);
    connect(&m_connectionCheck, &QTimer::timeout, this, &DataModule::checkConnection);
}

DataModule::~DataModule() {
    closeConnection();
    // Listeners handed to deleteLater() go now, while the connection they refer to still exists.
    qDeleteAll(findChildren<db::EventListener*>());
}

// The file object is created on first use. If its constructor throws, m_ini stays empty and the
// next call tries again.
cnst::IniFile& DataModule::ini() {
    if (!m_ini)
        m_ini = std::make_unique<cnst::IniFile>(m_iniPath);
    return *m_ini;
}

void DataModule::seedIni() {
    cnst::seedIniKeys(ini());
}

bool DataModule::databaseClientAvailable() {
    // On Linux the version number makes Qt look for libfbclient.so.2. This is only a probe, so a
    // loaded library is released again.
    QLibrary client(QStringLiteral("fbclient"), 2);
    const bool loaded = client.load();
    if (loaded)
        client.unload();
    return loaded;
}

SettingsProblems DataModule::readSettings() {
    SettingsProblems problems;
    m_settings = readClientSettings(ini(), m_programDir, ClientFactoryDefaults::load(m_programDir), problems);
    return problems;
}

std::string DataModule::effectiveDatabase() const {
    // The engine takes the file name (and a server's path) as the file system names it, in UTF-8.
    if (!m_settings.DataBase.empty())
        return cnst::fileSystemPath(m_settings.DataBase).native();
    // With DataBase empty and the program in /opt/ats, the result is /opt/ats/ats.fdb.
    return (m_programDir / kDefaultDatabaseName).native();
}

void DataModule::connectDatabase() {
    // Also makes the method usable for reconnecting. If attach() throws below, the timer is
    // stopped and no listener exists, so nothing works on a half-open session.
    closeConnection();
    db::ConnectionParams params;
    params.database = effectiveDatabase();
    params.user = m_settings.SQLUserName;
    params.password = m_settings.SQLPassword;
    params.role = m_settings.SQLRoleName.value_or("");
    m_connection.setParams(std::move(params));
    m_connection.attach();
    // The read transaction stays open for the whole run; the update transaction starts with the
    // first change that is written.
    m_read.start();
    // Must follow attach(), because the subscription is skipped while the connection is not open.
    rebuildEventSubscription(true);
    m_connectionCheck.start();
}

// Whatever uses the connection is stopped before the detach: the timer, the listener, then the
// models. It also runs before the first attach and again from the destructor, so each step has to
// cope with nothing being open.
void DataModule::closeConnection() noexcept {
    m_connectionCheck.stop();
    if (m_events) {
        m_events->stop();
        m_events->deleteLater();
        m_events = nullptr;
    }
    for (LookupModel* lookup : lookups())
        lookup->close();
    // lookups() leaves qryUsers out, so it is closed separately.
    m_qryUsers->close();
    m_connection.detachQuietly();
}

void DataModule::loadLanguage() {
    // The setting is kept in code page 1251 as in the ini file, hence the conversion;
    // selectLanguage() does the reverse.
    m_language.select(QString::fromStdString(cnst::cp1251ToUtf8(m_settings.psProgramLanguage)));
}

bool DataModule::saveIni() {
    try {
        ini().save();
        return true;
    } catch (const std::runtime_error& error) {
        // The choice holds for this run; the user learns why it will not be remembered.
        m_ui.showMessage(errors::MessageKind::Error, QString::fromUtf8(error.what()));
        return false;
    }
}

// languageChanged is emitted even when saving fails, because the new language is already in force
// for this run.
void DataModule::selectLanguage(const QString& name) {
    m_language.select(name);
    m_settings.psProgramLanguage = cnst::toCp1251(name);
    ini().writeString(ini::kProgramSettings, "psProgramLanguage", m_settings.psProgramLanguage);
    saveIni();
    emit languageChanged();
}

void DataModule::setLoggedCalledNumbers(bool on) {
    m_settings.psLoggedCalledNumbers = on;
    ini().writeBool(ini::kProgramSettings, "psLoggedCalledNumbers", on);
    saveIni();
    // The setting must be stored before this call, since subscribedEvents() reads it to decide on
    // the watched-number event. A database error here is shown to the user and does not undo the
    // stored switch.
    guarded([this] { rebuildEventSubscription(true); });
}

void DataModule::setShowTrayIcon(bool on) {
    m_settings.cbShowTrayIcon_Checked = on;
    ini().writeBool(ini::kTfMain, "cbShowTrayIcon_Checked", on);
    saveIni();
}

// The parts 3, 2 and 15 give "3.2.15". In SQL a null part makes the whole concatenation null, and
// that, like an empty table, gives an empty string.
QString DataModule::databaseVersion() {
    db::Statement statement(m_read, "select vmajor||'.'||vminor||'.'||vbuild from updater$program_version");
    db::ResultSet rows = statement.open();
    if (!rows.next() || rows.row().isNull(0))
        return {};
    return QString::fromStdString(rows.row().asTrimmed(0));
}

QString DataModule::serverVersion() {
    // rdb$database is Firebird's one-row system table, used here to select a single expression.
    db::Statement statement(m_read, "select rdb$get_context('SYSTEM', 'ENGINE_VERSION') from rdb$database");
    db::ResultSet rows = statement.open();
    if (!rows.next() || rows.row().isNull(0))
        return {};
    return QString::fromStdString(rows.row().asTrimmed(0));
}

// openLookups() and closeConnection() follow this list. A model missing from it, as qryUsers is,
// must be handled by each caller that needs it.
std::vector<LookupModel*> DataModule::lookups() const {
    return {m_qryPS,       m_qryCurrency,       m_qryCO,          m_qryCO_Name,    m_qryCO_Operator, m_qryEXT,
            m_qryEXT_Name, m_qryEXT_Department, m_qryTariffPrice, m_qryAccountCode};
}

void DataModule::openLookups() {
    for (LookupModel* lookup : lookups())
        lookup->open(m_read);
}

void DataModule::createReportDatasets() {
    m_reportDatasets.clear();
    std::vector<LookupModel*> all = lookups();
    all.push_back(m_qryUsers);
    // The data sources are named "ds" + the dataset's name without "qry"; the report dataset
    // drops the "ds" again.
    for (LookupModel* lookup : all)
        m_reportDatasets.insert(QStringLiteral("DM_frx") + lookup->name().mid(3), lookup);
}

void DataModule::deleteAllRecordsFromLog() {
    {
        // The inner block ends this guard before the second one begins on the same transaction.
        // The deletion is thus committed on its own: if the generator reset fails, the log is
        // already empty.
        db::TransactionGuard guard(m_update);
        db::Statement(m_update, "delete from log").execute();
        guard.commit();
    }
    db::TransactionGuard guard(m_update);
    db::Statement(m_update, "SET GENERATOR GEN_ID_LOG TO 0").execute();
    guard.commit();
}

std::int64_t DataModule::futureRecordCount() {
    // current_date is evaluated by the database engine, so the server's clock decides what counts
    // as the future.
    db::Statement statement(m_read, "select count(id_log) from log where date_log>current_date");
    db::ResultSet rows = statement.open();
    return rows.next() ? rows.row().asInt64(0) : 0;
}

bool DataModule::confirm(const QString& text) {
    return m_ui.confirm(text.isEmpty() ? message(msg::RSAreYouSure) : text);
}

errors::TranslationOptions DataModule::translationOptions() const {
    errors::TranslationOptions options;
    options.technicalInfo = m_commandLine.hasSwitch(switches::TM);
    // The lambda captures this, so the options must not outlive the data module; handleDbError()
    // uses them at once.
    options.languageText = [this](const std::string& key) -> std::optional<std::string> {
        if (const std::optional<QString> text = m_language.language().value("Messages", key))
            return text->toStdString();
        return std::nullopt;
    };
    return options;
}

bool DataModule::handleDbError(const db::DbError& error) {
    // Checked before the translation, so a lost connection gives only the box of connectionLost().
    // Returning true keeps guarded() from throwing the error again.
    if (error.errorClass() == db::ErrorClass::LostConnection) {
        connectionLost();
        return true;
    }
    const errors::Translation translation = errors::translateDbError(error, translationOptions());
    for (const errors::UserMessage& box : translation.boxes)
        m_ui.showMessage(box.kind, QString::fromStdString(box.text));
    return translation.afterwards == errors::Afterwards::SilentAbort;
}

// False means either that the operation was skipped because the program is ending, or that its
// error has been dealt with. Exceptions other than DbError pass straight through.
bool DataModule::guarded(const std::function<void()>& operation) {
    if (m_ending)
        return false;
    try {
        operation();
        return true;
    } catch (const db::DbError& error) {
        if (!handleDbError(error))
            throw;
        return false;
    }
}

void DataModule::connectionLost() {
    if (m_ending)
        return;
    // Set before the box is shown: an open dialog keeps processing timers and signals, and these
    // must neither start database work nor bring up a second box.
    m_ending = true;
    m_connectionCheck.stop();
    if (m_events) {
        m_events->stop();
        m_events->deleteLater();
        m_events = nullptr;
    }
    m_connection.abandon();
    m_ui.showMessage(errors::MessageKind::Information, message(msg::RSConnectionLost));
    // Emitted only after the user has closed the box, so the program does not quit underneath it.
    emit quitRequested(ExitFailure);
}

void DataModule::setConnectionCheckInterval(std::chrono::milliseconds interval) {
    m_connectionCheck.setInterval(interval);
}

void DataModule::checkConnection() {
    // A lost connection ends the program; any other failure is told by the translation as usual.
    guarded([this] {
        if (m_connection.isConnected())
            m_connection.ping();
    });
}

// With registerAgain false this only unsubscribes.
void DataModule::rebuildEventSubscription(bool registerAgain) {
    if (m_events) {
        m_events->stop();
        // Not deleted at once: this may run inside one of the listener's own signals.
        m_events->deleteLater();
        m_events = nullptr;
    }
    const QStringList names = subscribedEvents();
    if (!registerAgain || names.isEmpty() || !m_connection.isConnected())
        return;
    auto* listener = new db::EventListener(m_connection, names, this);
    // Signals are connected and m_events is set before start(), so nothing the listener reports
    // early is missed. The parent given above lets the destructor find listeners still waiting for
    // deletion.
    QObject::connect(listener, &db::EventListener::eventReceived, this, &DataModule::onEvent);
    QObject::connect(listener, &db::EventListener::failed, this, &DataModule::onListenerFailed);
    m_events = listener;
    listener->start();
}

bool DataModule::eventsArmed() const noexcept {
    return m_events && m_events->isArmed();
}

QStringList DataModule::subscribedEvents() const {
    QStringList names{QString::fromUtf8(kNewRecordEvent)};
    if (m_settings.psLoggedCalledNumbers)
        names.push_back(QString::fromUtf8(kWatchedNumberEvent));
    return names;
}

void DataModule::onEvent(const QString& name, int /*count*/) {
    // The count is ignored, so several calls reported together give one box. New-record events
    // take the other branch and are still announced while the box is open.
    if (name == QLatin1String(kWatchedNumberEvent)) {
        // A second alert while the box is open is dropped.
        if (!m_alertArmed)
            return;
        m_alertArmed = false;
        m_ui.showMessage(errors::MessageKind::Warning, message(msg::RSWatchedNumberCalled));
        m_alertArmed = true;
    } else if (name == QLatin1String(kNewRecordEvent)) {
        emit newRecordsInLog(message(msg::RSNewRecordsInLog));
    }
}

void DataModule::onListenerFailed(const QString& /*reason*/) {
    // The request could not be renewed: find out whether the connection is still there. A lost
    // one ends the program; any other failure is reported by the translation as usual, and the
    // subscription is made again.
    guarded([this] {
        // A cheap query that must reach the server. If it throws, the new subscription is not
        // attempted and guarded() handles the error.
        db::Statement probe(m_read, "select 1 from rdb$database");
        probe.open().fetchAll();
        rebuildEventSubscription(true);
    });
}

} // namespace ats::client
