/*
 * Gives each test a private database with the full schema without building that schema more than
 * once per process. The first use runs the collector's updater on a template database, notes the
 * applied versions and detaches; each SchemaDatabase then copies the template file, attaches to
 * the copy and opens a write transaction on it. Separately, selectLogDefinition cuts one version
 * of the log procedure out of the SQL file, so that it can be created under another name.
 */
#include "tests/schema/SchemaDatabase.h"

#include "collector/updater/SchemaUpdater.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ats::test {

namespace {

// Builds the schema with the collector's own updater, one block per pass, recording the keys.
class BuildHost final : public collector::UpdaterHost {
public:
    bool runningAsService() const override { return true; }
    void writeServiceLog(const std::string& text) override { log += text + "\n"; }
    void showBox(collector::BoxKind, const std::string& text) override { log += text + "\n"; }
    // Closing and reconnecting do nothing, so the connection stays under the control of
    // buildSchema's caller.
    void closeProgram() override {}
    void reconnect() override {}

    // Collects service messages and box texts alike; a failed pass adds them to its exception.
    std::string log;
};

} // namespace

// Returns the version key read after each applied block, in order. The updater is declared after
// the transactions and the host it uses, so it is destroyed before them.
std::vector<std::string> buildSchema(db::Connection& connection, const std::string& updateFile) {
    db::Transaction read(connection, db::TransactionMode::Read);
    db::Transaction write(connection, db::TransactionMode::Write);
    BuildHost host;
    collector::UpdaterSettings settings;
    settings.psDontClearSQLSource = true;
    collector::SchemaUpdater updater(connection, read, write, std::filesystem::path(updateFile).parent_path(),
                                     settings, host);
    if (!updater.EnsureBookkeepingTables())
        throw std::runtime_error("cannot create the bookkeeping tables: " + updater.lastError());
    std::vector<std::string> applied;
    // A positive result means a block was applied, 0 that nothing is left, and a negative one
    // failure. The pass that returns 0 counts too, so at most kMaxPasses - 1 blocks can be applied
    // before the throw below.
    for (int pass = 0; pass < collector::SchemaUpdater::kMaxPasses; ++pass) {
        const int result = updater.RunUpdatePass();
        if (result == 0)
            return applied;
        if (result < 0)
            throw std::runtime_error("the schema update failed: " + updater.lastError() + "\n" + host.log);
        applied.push_back(updater.ReadVersion().key());
    }
    throw std::runtime_error("the update file needs more than " +
                             std::to_string(collector::SchemaUpdater::kMaxPasses) + " passes");
}

namespace {

struct Template {
    TestDatabase database;
    SchemaBuildReport report;
};

// If the build throws, the static stays uninitialised and the next call tries again.
Template& schemaTemplate() {
    // Built once; destroyed at exit, which removes its folder.
    static const std::unique_ptr<Template> built = [] {
        auto t = std::make_unique<Template>();
        t->report.appliedKeys = buildSchema(t->database.connection(), ATS_UPD_DEF_PATH);
        {
            db::Transaction read(t->database.connection(), db::TransactionMode::Read);
            db::Statement statement(read,
                                    "select vmajor||'.'||vminor||'.'||vbuild from updater$program_version");
            t->report.finalVersion = statement.open().fetchAll().at(0).asTrimmed(0);
        }
        // Must come before the path is handed out, since the constructor copies the file directly
        // and needs it complete and closed.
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
    // A copy of the template's parameters in which only the database path changes.
    db::ConnectionParams params = schemaTemplate().database.params();
    params.database = target;
    m_connection = std::make_unique<db::Connection>(params);
    m_connection->attach();
    m_tx = std::make_unique<db::Transaction>(*m_connection, db::TransactionMode::Write);
}

SchemaDatabase::~SchemaDatabase() {
    // The transaction refers to the connection, so it has to go first.
    m_tx.reset();
    m_connection.reset();
}

// Builds the template if nothing has used it yet.
const SchemaBuildReport& SchemaDatabase::buildReport() {
    return schemaTemplate().report;
}

std::string selectLogDefinition(const std::string& version, const std::string& name) {
    std::ifstream in(ATS_UPD_SQL_PATH, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::string head = " PROCEDURE SP_SELECT_LOG (";
    // The space after the version keeps 1.2 from matching 1.23. A failed search passes npos on
    // through the next two lines, so one check covers them all, including a file that could not be
    // read.
    const auto block = all.find("%VERSION-ID " + version + " ");
    const auto begin = block == std::string::npos ? block : all.find(head, block);
    const auto end = begin == std::string::npos ? begin : all.find("\nEND;", begin);
    if (end == std::string::npos)
        throw std::runtime_error("no sp_select_log of " + version + " in " + std::string(ATS_UPD_SQL_PATH));
    // Steps back over the " (" that ends head, so the copied text starts with the parameter list
    // right after the new name.
    const auto columns = begin + head.size() - 2;
    std::string definition = "CREATE OR ALTER PROCEDURE ";
    // end is at the line break, so end + 4 is the semicolon: END is copied, the semicolon is not.
    definition.append(name).append(all, columns, end + 4 - columns);
    return definition;
}

} // namespace ats::test
