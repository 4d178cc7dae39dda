/*
 * Gathers the connection settings from the ini file and opens the collector's database with them.
 * Values flow from the factory defaults through readConnectSettings into connect(), which sets
 * them on the one connection object and then starts the read and write transactions. That object
 * and its transactions are reused at every reconnect, so references handed out by the accessors
 * stay valid.
 */
#include "collector/startup/CollectorDatabase.h"

#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/IniFile.h"

namespace ats::collector {
namespace {
constexpr const char* kConnect = "Connect";
}

FactoryDefaults FactoryDefaults::load(const std::filesystem::path& programDir) {
    FactoryDefaults defaults;
    const cnst::IniFile file((programDir / kFileName).string());
    // The built-in value serves as the fallback, so a missing key keeps it.
    defaults.sqlUserName = file.readString("Connect", "SQLUserName", defaults.sqlUserName);
    defaults.sqlPassword = file.readString("Connect", "SQLPassword", defaults.sqlPassword);
    defaults.telnetPassword = file.readString("Telnet", "Password", defaults.telnetPassword);
    return defaults;
}

ConnectSettings readConnectSettings(cnst::IniFile& ini, const FactoryDefaults& defaults) {
    ConnectSettings settings;
    settings.DataBase = ini.readString(kConnect, "DataBase", "");
    bool rewritten = false;
    auto credential = [&](const char* key, const std::string& fallback) {
        // A key that is present but empty is treated like a missing one.
        if (!ini.hasKey(kConnect, key) || ini.readString(kConnect, key, "").empty()) {
            // Without a default nothing is written, and the connection is tried with an empty
            // value.
            if (fallback.empty())
                return std::string();
            // The default lands in the file scrambled, like a value typed there.
            cnst::writeScrambledKey(ini, kConnect, key, fallback);
            // The file now holds a credential, so it is saved readable by its owner only.
            ini.save(cnst::IniFile::Permissions::OwnerOnly);
            return fallback;
        }
        return cnst::readScrambledKey(ini, kConnect, key, rewritten);
    };
    settings.SQLUserName = credential("SQLUserName", defaults.sqlUserName);
    settings.SQLPassword = credential("SQLPassword", defaults.sqlPassword);
    // An absent role stays nullopt here and becomes an empty string in connect().
    if (ini.hasKey(kConnect, "SQLRoleName"))
        settings.SQLRoleName = cnst::readScrambledKey(ini, kConnect, "SQLRoleName", rewritten);
    return settings;
}

std::string effectiveDatabase(const std::string& dataBase, const std::filesystem::path& programDir) {
    // The engine takes the file name (and a server's path) as the file system names it, in UTF-8.
    if (!dataBase.empty())
        return cnst::fileSystemPath(dataBase).native();
    return (programDir / CollectorDatabase::kDefaultDatabaseName).native();
}

CollectorDatabase::CollectorDatabase(std::filesystem::path programDir)
    : m_programDir(std::move(programDir)), m_connection(db::ConnectionParams{}),
      m_read(m_connection, db::TransactionMode::Read), m_write(m_connection, db::TransactionMode::Write) {}

void CollectorDatabase::connect(const ConnectSettings& settings) {
    close();
    db::ConnectionParams params;
    params.database = effectiveDatabase(settings.DataBase, m_programDir);
    params.user = settings.SQLUserName;
    params.password = settings.SQLPassword;
    params.role = settings.SQLRoleName.value_or("");
    m_connection.setParams(params);
    // Cleared before the attempt, so created() is false when opening throws.
    m_created = false;
    // Only the default database may be created; a mistyped DataBase has to fail in attach() rather
    // than produce a new empty file.
    if (settings.DataBase.empty() && !std::filesystem::exists(params.database)) {
        m_connection.create();
        m_created = true;
    } else {
        m_connection.attach();
    }
    // Both transactions need an open connection, so they start last.
    m_read.start();
    m_write.start();
}

void CollectorDatabase::close() noexcept {
    m_connection.detachQuietly();
}

} // namespace ats::collector
