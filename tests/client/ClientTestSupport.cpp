/*
 * Builds the world the client tests run in: a program folder with an ini file, a database copy
 * with users, rights and priced calls, and a data module made on demand. The fixture and the
 * client use two separate connections, so the helpers that seed data commit before they return;
 * otherwise the client would not see the rows. Ini values, command line arguments and language
 * files must be in place before connected, which seeds and reads the ini, connects and loads the
 * language in that order.
 */
#include "tests/client/ClientTestSupport.h"

#include "shared/cnst/Codepage.h"
#include "tests/support/QtWait.h"

#include <gtest/gtest.h>

#include "shared/db/Statement.h"

#include <QSettings>

#include <cstdio>
#include <cstdlib>

namespace ats::test {

void seedPricedCalls(SchemaDatabase& db, int count) {
    db.exec("insert into co_line (id_co_line, co, name, operator) values (100, '1', 'L1', 'OpA')");
    db.exec("insert into co_line (id_co_line, co, name, operator) values (101, '2', 'L2', 'OpB')");
    db.exec("insert into ext_line (id_ext_line, ext, name, department) values (200, '101', 'Ann', 'Sales')");
    db.exec(
        "insert into ext_line (id_ext_line, ext, name, department) values (201, '102', 'Bob', 'Support')");
    db.exec("insert into price (id_price, name) values (10, 'Main')");
    db.exec("insert into tariff (code, name, id_price) values ('8495', 'Moscow', 10)");
    db.exec(
        "insert into tariff (code, name, id_price, mobil_phone, color_font) values ('8916', 'Cell', 10, 1, "
        "255)");
    db.exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
            "type_tariffication) values (10, 1, 7, '00:00', '23:59:59', 2, 0)");
    for (int i = 0; i < count; ++i) {
        char number[32];
        // Call 3 gets 89160000003: four digits of prefix and the counter padded to seven.
        std::snprintf(number, sizeof number, "%s%07d", i % 4 == 3 ? "8916" : "8495", i);
        // The remainder keeps calls between 08:00 and 17:59, so the hour stays valid for large
        // counts.
        const int minutes = 8 * 60 + i % 600;
        const int seconds = 30 + i % 300;
        db.exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                db::Date{2024, 3, 1 + i % 28}, db::Time{minutes / 60, minutes % 60, 0, 0},
                i % 2 == 0 ? "101" : "102", i % 3 == 2 ? "2" : "1", std::string(number),
                db::Time{0, seconds / 60, seconds % 60, 0}, std::nullopt, "", std::nullopt, 0, 0, 1);
    }
    db.commit();
}

void prepareClientTestEnvironment() {
    // The static runs the body once per test program. Qt reads the platform variable when the
    // application is made, and setPath does not affect QSettings objects that already exist, so
    // this has to come before both.
    static const bool prepared = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static, so the folder lasts as long as the settings that point to it.
        static TempDir settingsDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir.path().string()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir.path().string()));
        return true;
    }();
    (void)prepared;
}

void cutConnection(SchemaDatabase& database, client::DataModule& module) {
    std::int64_t attachment = 0;
    {
        // Asks over the module's own read transaction, because current_connection names the
        // connection that runs the query. The block ends the statement before its connection is
        // cut.
        db::Statement own(module.trRead(), "select current_connection from rdb$database");
        attachment = own.open().fetchAll().at(0).asInt64(0);
    }
    // Firebird closes an attachment when its row is deleted from mon$attachments.
    database.exec("delete from mon$attachments where mon$attachment_id = ?", attachment);
    database.commit();
}

ClientFixture::ClientFixture() {
    prepareClientTestEnvironment();
    // The client opens its own connection: the fixture's write transaction must not hold locks.
    m_database.commit();
    writeIni("Connect", "DataBase", databasePath());
}

ClientFixture::~ClientFixture() {
    // Closes the client's side first, before the database copy it is attached to goes away.
    m_dataModule.reset();
}

void ClientFixture::writeIni(const std::string& section, const std::string& key, const std::string& value) {
    cnst::IniFile ini(iniPath());
    ini.writeString(section, key, value);
    ini.save(cnst::IniFile::Permissions::OwnerOnly);
}

void ClientFixture::installLanguageFiles() {
    const std::filesystem::path target = m_programDir.path() / "LanguageRingtally";
    std::filesystem::create_directories(target);
    for (const auto& entry : std::filesystem::directory_iterator(ATS_CLIENT_LANGUAGE_DIR))
        std::filesystem::copy_file(entry.path(), target / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

int ClientFixture::addUser(const std::string& name, const std::optional<std::string>& pass, int group) {
    db::Statement insert(m_database.tx(),
                         "insert into users (name, pass, group_user) values (?, ?, ?) returning id_user");
    insert.bind(cnst::utf8ToCp1251(name), pass, group);
    const int id = insert.executeReturning().asInt(0);
    m_database.commit();
    return id;
}

void ClientFixture::addRight(int userId, int kind, int keyNum, const std::string& parametr) {
    // Gives each rights row its own key, right1, right2 and so on, across the whole test program.
    static int serial = 0;
    const std::string key = "right" + std::to_string(++serial);
    m_database.exec("insert into security (id_user, description, key_str, parametr, kind, key_num) "
                    "values (?, ?, ?, ?, ?, ?)",
                    userId, key, key, parametr, kind, keyNum);
    m_database.commit();
}

client::DataModule& ClientFixture::dataModule(const QStringList& arguments) {
    // The arguments count on the first call alone; later calls return the existing module.
    if (!m_dataModule) {
        // The data module runs timers and queued calls, as in the program: it needs an application.
        // Window tests have made theirs (with widgets) already.
        ensureQtApplication();
        m_dataModule =
            std::make_unique<client::DataModule>(programPath(), client::ClientCommandLine(arguments), ui);
    }
    return *m_dataModule;
}

client::DataModule& ClientFixture::connected(const QStringList& arguments) {
    client::DataModule& module = dataModule(arguments);
    module.seedIni();
    module.readSettings();
    module.connectDatabase();
    module.loadLanguage();
    return module;
}

void ClientFixture::waitUntilEventsArmed() {
    using namespace std::chrono_literals;
    client::DataModule& module = dataModule();
    // An expectation, not an assertion: after 20 seconds the test is marked failed but goes on.
    EXPECT_TRUE(runEventsUntil([&] { return module.eventsArmed(); }, 20s))
        << "the event subscription never got its baseline";
}

} // namespace ats::test
