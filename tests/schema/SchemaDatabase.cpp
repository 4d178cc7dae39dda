#include "tests/schema/SchemaDatabase.h"

#include "shared/cnst/Codepage.h"
#include "shared/schema/UpdateFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ats::test {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool tableExists(db::Connection& connection, const std::string& name) {
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Statement statement(read, "select count(*) from rdb$relations where rdb$relation_name = ?");
    statement.bind(name);
    auto rows = statement.open().fetchAll();
    return rows.at(0).asInt64(0) > 0;
}

void runCommitted(db::Connection& connection, const std::string& sql) {
    db::Transaction write(connection, db::TransactionMode::Write);
    db::Statement(write, sql).execute();
    write.commit();
}

struct Version {
    int major, minor, build;
};

Version readVersion(db::Connection& connection) {
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Statement statement(read, "select vmajor, vminor, vbuild from updater$program_version");
    auto row = statement.open().fetchAll().at(0);
    return {row.asInt(0), row.asInt(1), row.asInt(2)};
}

// The rights registered after the blocks 1025 and 1027.
struct RightCall {
    const char* afterKey;
    const char* keyStr;
    int keyNum;
    const char* descriptionUtf8;
};
const RightCall kRightCalls[] = {
    {"1025", "soEditCO", 1, "Редактирование CO линий"},
    {"1025", "soEditEXT", 2, "Редактирование EXT линий"},
    {"1025", "soEditTariff", 3, "Редактирование тарифов"},
    {"1025", "soEditTariffPlan", 4, "Редактирование тарифных планов"},
    {"1025", "soEditAccountCode", 5, "Редактирование кодов доступа"},
    {"1025", "soEditAddSettings", 6, "Редактирование дополнительных настроек"},
    {"1027", "soDesignReports", 7, "Разрешить дизайнер отчетов"},
};

} // namespace

void createBookkeepingTables(db::Connection& connection) {
    if (!tableExists(connection, "UPDATER$PROGRAM_VERSION")) {
        runCommitted(connection, "CREATE TABLE UPDATER$PROGRAM_VERSION (VMAJOR INTEGER NOT NULL, "
                                 "VMINOR INTEGER NOT NULL, VBUILD INTEGER NOT NULL)");
        runCommitted(connection, "INSERT INTO UPDATER$PROGRAM_VERSION (VMAJOR,VMINOR,VBUILD) VALUES (1,0,1)");
    }
    if (!tableExists(connection, "UPDATER$PROGRAM_SETTINGS")) {
        runCommitted(connection,
                     "CREATE TABLE UPDATER$PROGRAM_SETTINGS (ID_PROGRAM_SETTINGS INTEGER NOT NULL, "
                     "DONTUSEFIRSTSECONDS INTEGER DEFAULT 0 NOT NULL, "
                     "COLOR_FONT_INCOMING_CALLS INTEGER DEFAULT 0 NOT NULL)");
        runCommitted(connection, "INSERT INTO UPDATER$PROGRAM_SETTINGS (ID_PROGRAM_SETTINGS, "
                                 "DONTUSEFIRSTSECONDS, COLOR_FONT_INCOMING_CALLS) VALUES (1,0,0)");
    }
}

std::vector<std::string> applyUpdateFile(db::Connection& connection, const std::string& path) {
    const auto file = schema::UpdateFile::fromScrambled(readFile(path));
    std::vector<std::string> applied;
    for (int pass = 0; pass < 20; ++pass) {
        const Version current = readVersion(connection);
        const schema::UpdateBlock* block =
            file.nextBlock(schema::versionKey(current.major, current.minor, current.build));
        if (block == nullptr)
            return applied;
        {
            db::Transaction write(connection, db::TransactionMode::Write);
            for (const std::string& sql : schema::splitStatements(block->lines)) {
                try {
                    db::Statement(write, sql).execute();
                } catch (const std::exception& error) {
                    throw std::runtime_error("block " + block->key + " failed: " + error.what() + "\n" + sql);
                }
            }
            db::Statement version(write, "UPDATE UPDATER$PROGRAM_VERSION SET VMAJOR=?, VMINOR=?, VBUILD=? "
                                         "WHERE VMAJOR=? AND VMINOR=? AND VBUILD=?");
            version.bind(block->major, block->minor, block->build, current.major, current.minor,
                         current.build);
            version.execute();
            write.commit();
        }
        applied.push_back(block->key);
        for (const RightCall& call : kRightCalls) {
            if (block->key != call.afterKey)
                continue;
            db::Transaction write(connection, db::TransactionMode::Write);
            db::Statement statement(write, "execute procedure UPDATER$SP_UPDATE_SECURITY(?, 2, ?, ?)");
            statement.bind(call.keyStr, call.keyNum, cnst::utf8ToCp1251(call.descriptionUtf8));
            statement.execute();
            write.commit();
        }
    }
    throw std::runtime_error("the update file needs more than 20 passes");
}

namespace {

struct Template {
    TestDatabase database;
    SchemaBuildReport report;
};

Template& schemaTemplate() {
    // Built once; destroyed at exit, which removes its folder.
    static const std::unique_ptr<Template> built = [] {
        auto t = std::make_unique<Template>();
        createBookkeepingTables(t->database.connection());
        t->report.appliedKeys = applyUpdateFile(t->database.connection(), ATS_UPD_DEF_PATH);
        {
            db::Transaction read(t->database.connection(), db::TransactionMode::Read);
            db::Statement statement(read,
                                    "select vmajor||'.'||vminor||'.'||vbuild from updater$program_version");
            t->report.finalVersion = statement.open().fetchAll().at(0).asTrimmed(0);
        }
        t->database.connection().detach();
        return t;
    }();
    return *built;
}

} // namespace

SchemaDatabase::SchemaDatabase() {
    const std::string source = schemaTemplate().database.path();
    const std::string target = m_dir.file("schema.fdb");
    std::filesystem::copy_file(source, target);
    db::ConnectionParams params = schemaTemplate().database.params();
    params.database = target;
    m_connection = std::make_unique<db::Connection>(params);
    m_connection->attach();
    m_tx = std::make_unique<db::Transaction>(*m_connection, db::TransactionMode::Write);
}

SchemaDatabase::~SchemaDatabase() {
    m_tx.reset();
    m_connection.reset();
}

const SchemaBuildReport& SchemaDatabase::buildReport() {
    return schemaTemplate().report;
}

} // namespace ats::test
