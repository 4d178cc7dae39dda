/*
 * Runs the data side of the settings window against a fresh database: which pages show, how typed
 * text becomes values, and what posting, deleting and closing leave in the tables. Most tests fill
 * tables through database() and commit, then call open(), which builds the datasets for a made-up
 * user, and edit through the table models. Results are checked twice, in the model and by a query.
 * Messages and questions land in the fixture's ui object, where the tests count the boxes and set
 * the answer to confirmations beforehand.
 */
#include "client/core/SettingsData.h"
#include "client/core/DataModule.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/QtWait.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace ats;
using namespace std::chrono_literals;
using client::SettingsPage;

// The window's datasets over a fresh database, as a logged-in user with the given rights mask.
class SettingsDataTest : public testing::Test, public test::ClientFixture {
protected:
    void SetUp() override {
        test::prepareClientTestEnvironment();
        test::ensureQtApplication();
    }

    // Rows a test needs must be committed before this call, because the datasets are read here and
    // other transactions do not see uncommitted work. The user is set directly on the module,
    // without a login, and before SettingsData is built on it. By default all nine rights and
    // group 0 apply. The returned reference points into m_data, so a second call would leave the
    // first one dangling.
    client::SettingsData& open(std::uint16_t mask = 0x1FF, int group = 0) {
        client::DataModule& module = connected();
        module.openLookups();
        const int id = addUser("clerk", std::string("x"), group);
        client::CurrentUser user;
        user.userId = id;
        user.userName = QStringLiteral("clerk");
        user.group = group;
        user.rights = client::UserRights(mask);
        module.setCurrentUser(user);
        m_data = std::make_unique<client::SettingsData>(module);
        EXPECT_TRUE(m_data->open());
        return *m_data;
    }
    // Released while the data module it was built on still exists.
    void TearDown() override { m_data.reset(); }

    std::unique_ptr<client::SettingsData> m_data;
};

TEST(SettingsPages, FollowTheRightsMaskAndTheExchange) {
    using P = SettingsPage;
    struct Case {
        std::uint16_t mask;
        std::optional<int> atsType;
        std::vector<P> pages;
    };
    // Currency and Events show even with mask 0. Mask 16 is right 5, which brings the account code
    // page for exchange 41 but not for 4 or 59. Mask 2 | 32 is rights 2 and 6, giving the EXT and
    // AddSettings pages. The order of the pages is compared as well.
    const Case cases[] = {
        {0, std::nullopt, {P::Currency, P::Events}},
        {1, std::nullopt, {P::CO, P::Currency, P::Events}},
        {255,
         22,
         {P::CO, P::EXT, P::Tariff, P::TariffPlan, P::Currency, P::AccountCode, P::Events, P::AddSettings}},
        {16, 4, {P::Currency, P::Events}},
        {16, 59, {P::Currency, P::Events}},
        {16, 41, {P::Currency, P::AccountCode, P::Events}},
        {2 | 32, 0, {P::EXT, P::Currency, P::Events, P::AddSettings}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client::visibleSettingsPages(client::UserRights(c.mask), c.atsType), c.pages)
            << "mask " << c.mask;
}

TEST(SettingsCells, TimesTypedThroughTheMask) {
    // Text that makes no valid time gives midnight instead of an error: hour 25 is out of range
    // and "12:3_:__" still has unfilled places. A blank in place of the leading digit is accepted.
    EXPECT_EQ(client::timeFromMaskText(QStringLiteral("25:00:00")), QTime(0, 0, 0));
    EXPECT_EQ(client::timeFromMaskText(QStringLiteral("12:3_:__")), QTime(0, 0, 0));
    EXPECT_EQ(client::timeFromMaskText(QStringLiteral(" 8:05:30")), QTime(8, 5, 30));
    EXPECT_EQ(client::timeFromMaskText(QStringLiteral("23:59:59")), QTime(23, 59, 59));
}

TEST(SettingsCells, PricesAndRatesAsTheGridShowsThem) {
    using client::NumberFormat;
    // Both formats keep at least two decimals. A price rounds to three, so 0.1255 gives 0.126, and
    // a rate to four, so 27.12346 gives 27.1235. Thousands are set apart by a space.
    EXPECT_EQ(client::formatNumber(1234.5, NumberFormat::Price), QStringLiteral("1 234.50"));
    EXPECT_EQ(client::formatNumber(0.1255, NumberFormat::Price), QStringLiteral("0.126"));
    EXPECT_EQ(client::formatNumber(1234567, NumberFormat::Price), QStringLiteral("1 234 567.00"));
    EXPECT_EQ(client::formatNumber(27.12346, NumberFormat::Rate), QStringLiteral("27.1235"));
    EXPECT_EQ(client::formatNumber(-3, NumberFormat::Rate), QStringLiteral("-3.00"));
}

TEST_F(SettingsDataTest, PageRulesReadTheExchangeTypeOfTheDatabase) {
    database().exec("update updater$program_settings set ats_type = 4");
    database().commit();
    // The full mask includes right 5, so only the exchange type can hide the account code page
    // here.
    client::SettingsData& data = open(0x1FF);
    const std::vector<SettingsPage> pages = data.visiblePages();
    EXPECT_EQ(std::count(pages.begin(), pages.end(), SettingsPage::AccountCode), 0);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), SettingsPage::CO), 1);
}

TEST_F(SettingsDataTest, PostedLineChangeKeepsOneHistoryRowAndAnUnchangedPostNone) {
    client::SettingsData& data = open();
    client::EditableTableModel& lines = data.coLines();
    ASSERT_TRUE(lines.insert(0));
    // A new row arrives with its defaults filled in before anything is typed.
    EXPECT_EQ(lines.value(0, "SAVE_LOG").toInt(), 1);
    EXPECT_EQ(lines.value(0, "DATE_CHANGE").toDate(), QDate::currentDate());
    ASSERT_TRUE(lines.setValue(0, "CO", QStringLiteral("01")));
    ASSERT_TRUE(lines.setValue(0, "NAME", QStringLiteral("Городская")));
    ASSERT_TRUE(lines.post());
    EXPECT_EQ(database().count("select count(*) from co_line where co = '01' and flag_history = 0"), 1);
    // Ties the history dataset to this line. A first insert has no earlier version, so the history
    // is empty.
    data.selectCoLine(0);
    EXPECT_EQ(data.coHistory().rowCount(), 0);

    // The row was posted above, so writing a cell puts it back into edit without a call to edit().
    ASSERT_TRUE(lines.setValue(0, "OPERATOR", QStringLiteral("Связь")));
    ASSERT_TRUE(lines.post());
    ASSERT_EQ(data.coHistory().rowCount(), 1); // read again at once
    // The history row holds the version before the change, when OPERATOR was still NULL.
    EXPECT_TRUE(data.coHistory().value(0, "OPERATOR").isNull());

    // Edit and post with no cell changed must not add a second history row.
    ASSERT_TRUE(lines.edit(0));
    ASSERT_TRUE(lines.post());
    EXPECT_EQ(database().count("select count(*) from co_line where flag_history = 1"), 1);
    EXPECT_EQ(data.coHistory().rowCount(), 1);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SettingsDataTest, RefusedRowStaysInEditWithTheTranslatedError) {
    client::SettingsData& data = open();
    client::EditableTableModel& lines = data.coLines();
    ASSERT_TRUE(lines.insert(0));
    ASSERT_TRUE(lines.setValue(0, "NAME", QStringLiteral("no number")));
    // The failed post shows one box and keeps the typed values, so adding the missing CO is enough
    // for the next post to succeed.
    EXPECT_FALSE(lines.post()); // CO is required
    EXPECT_TRUE(lines.isEditing());
    EXPECT_EQ(ui.boxes.size(), 1U);
    ASSERT_TRUE(lines.setValue(0, "CO", QStringLiteral("07")));
    EXPECT_TRUE(lines.post());
    EXPECT_FALSE(lines.isEditing());
}

TEST_F(SettingsDataTest, TextInNumberCellsIsRefusedWithAMessage) {
    client::SettingsData& data = open();
    client::EditableTableModel& lines = data.coLines();
    ASSERT_TRUE(lines.insert(0));
    // The value is refused when the cell is written, not at post, and the cell keeps its NULL. The
    // message quotes the typed text.
    EXPECT_FALSE(lines.setValue(0, "DONTUSEFIRSTSECONDS", QStringLiteral("abc")));
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("abc")));
    // The text has the form of a date, but February has no day 31.
    EXPECT_FALSE(lines.setValue(0, "DATE_CHANGE", QStringLiteral("31.02.2024")));
    EXPECT_EQ(ui.boxes.size(), 2U);
    EXPECT_TRUE(lines.value(0, "DONTUSEFIRSTSECONDS").isNull());
}

TEST_F(SettingsDataTest, DeletingAnExtensionTakesItsHistoryAlong) {
    database().exec("insert into ext_line (ext, name) values ('101', 'Old')");
    database().exec("update ext_line set name = 'New' where ext = '101'");
    database().exec("insert into ext_line (ext, name) values ('102', 'Other')");
    database().commit();
    // Two inserts make two rows, and the update adds a third that keeps the old version of 101.
    ASSERT_EQ(database().count("select count(*) from ext_line"), 3);
    client::SettingsData& data = open();
    client::EditableTableModel& ext = data.extLines();
    // The row is looked up by its number, so the test does not depend on the sort order of the
    // grid.
    const int row = ext.locate("EXT", QStringLiteral("101"));
    ASSERT_GE(row, 0);
    data.selectExtLine(row);
    EXPECT_EQ(data.extHistory().rowCount(), 1);
    ASSERT_TRUE(ext.remove({row}));
    EXPECT_EQ(database().count("select count(*) from ext_line where ext = '101'"), 0);
    // Both the current and the history row of 101 are gone, 3 - 2 = 1, and 102 is untouched.
    EXPECT_EQ(database().count("select count(*) from ext_line"), 1);
}

TEST_F(SettingsDataTest, HistoryRowIsDeletedOnlyByAnAdministratorWhoConfirms) {
    database().exec("insert into co_line (co, name) values ('01', 'A')");
    database().exec("update co_line set name = 'B' where co = '01'");
    database().commit();
    client::SettingsData& data = open(0x1FF, 0);
    data.selectCoLine(0);
    ASSERT_EQ(data.coHistory().rowCount(), 1);
    // The answer is fixed before the call, since the question is put and answered inside
    // deleteHistoryRow. A refusal returns false and a confirmation deletes only the old version;
    // the current line stays.
    ui.confirmAnswer = false;
    EXPECT_FALSE(data.deleteHistoryRow(data.coHistory(), 0));
    EXPECT_EQ(ui.questions.back(), QStringLiteral("Вы уверены ?"));
    ui.confirmAnswer = true;
    EXPECT_TRUE(data.deleteHistoryRow(data.coHistory(), 0));
    EXPECT_EQ(database().count("select count(*) from co_line where flag_history = 1"), 0);
    EXPECT_EQ(database().count("select count(*) from co_line where flag_history = 0"), 1);
}

TEST_F(SettingsDataTest, NoteEditorLeavesNullAloneAndWritesTypedText) {
    database().exec("insert into co_line (co, name) values ('01', 'A')");
    database().commit();
    client::SettingsData& data = open();
    using Owner = client::SettingsData::NoteOwner;
    EXPECT_EQ(data.noteTitle(Owner::CO, 0),
              QStringLiteral("Редактирование примечания к внешней линии \"01\""));
    // The last argument tells whether the text was changed. With false the NULL note is not
    // overwritten by the text the editor was given, and no history row appears.
    EXPECT_TRUE(data.storeNote(Owner::CO, 0, data.note(Owner::CO, 0), false));
    EXPECT_TRUE(database().row("select note from co_line where co = '01'").isNull(0));
    EXPECT_EQ(database().count("select count(*) from co_line where flag_history = 1"), 0);

    EXPECT_TRUE(data.storeNote(Owner::CO, 0, QStringLiteral("Линия в\nподвале"), true));
    // The bytes are compared as stored: one byte for each Cyrillic letter, and the line break
    // stays a single \n.
    EXPECT_EQ(database().row("select note from co_line where co = '01' and flag_history = 0").asString(0),
              std::string("\xcb\xe8\xed\xe8\xff \xe2\n\xef\xee\xe4\xe2\xe0\xeb\xe5"));
    EXPECT_EQ(data.coHistory().rowCount(), 1); // the note change kept the old version
}

TEST_F(SettingsDataTest, DirectionKeepsThePlanChosenInItsRow) {
    database().exec("insert into price (id_price, name) values (1, 'A')");
    database().exec("insert into price (id_price, name) values (2, 'B')");
    database().commit();
    client::SettingsData& data = open();
    // Plan A is selected on purpose while the row is given plan 2. For tariffs the plan in the row
    // wins, unlike price items, which take the selected plan.
    data.selectPlan(data.prices().locate("NAME", QStringLiteral("A")));
    client::EditableTableModel& tariffs = data.tariffs();
    ASSERT_TRUE(tariffs.insert(0));
    ASSERT_TRUE(tariffs.setValue(0, "CODE", QStringLiteral("8495")));
    ASSERT_TRUE(tariffs.setValue(0, "NAME", QStringLiteral("Москва")));
    ASSERT_TRUE(tariffs.setValue(0, "ID_PRICE", QVariant::fromValue(2LL)));
    // data() gives the text for the grid, here the plan's name, although the cell holds the number
    // 2.
    EXPECT_EQ(tariffs.data(tariffs.index(0, tariffs.fieldIndex("ID_PRICE"))).toString(), QStringLiteral("B"));
    ASSERT_TRUE(tariffs.post());
    EXPECT_EQ(database().count("select id_price from tariff where code = '8495'"), 2);
    // The column was never set, so it is stored as 0 and not as NULL.
    EXPECT_EQ(database().count("select mobil_phone from tariff where code = '8495'"), 0);

    // The code itself can be changed: the row is found by its old code.
    ASSERT_TRUE(tariffs.setValue(0, "CODE", QStringLiteral("8496")));
    ASSERT_TRUE(tariffs.post());
    // One row in total means the post updated the old row instead of inserting another.
    EXPECT_EQ(database().count("select count(*) from tariff"), 1);
    EXPECT_EQ(database().count("select count(*) from tariff where code = '8496'"), 1);
}

TEST_F(SettingsDataTest, CopyingAPlanTwiceShowsTheErrorAndKeepsTheCopySelected) {
    database().exec("insert into price (name) values ('City')");
    database().exec("insert into price_item (id_price, day_begin, day_end, time_begin, price) "
                    "select id_price, 1, 7, '00:00:00', 1.5 from price");
    database().commit();
    client::SettingsData& data = open();
    data.selectPlan(0);
    // copyPlan returns the row of the copy and selects it, so the single item seen below belongs
    // to the copy and shows that items are copied too.
    const int copied = data.copyPlan();
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
    EXPECT_EQ(data.prices().value(copied, "NAME").toString(), QStringLiteral("___NEW PLAN___"));
    EXPECT_EQ(data.priceItems().rowCount(), 1);
    // The copy is remembered by its id, which stays valid if the list is read again and row
    // numbers move.
    const QVariant copyId = data.prices().value(copied, "ID_PRICE");

    // The fixed name of the copy is taken by now. The call shows one error, adds no plan and
    // returns the row of the existing copy, so the table stays at two plans.
    const int again = data.copyPlan();
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8(client::msg::RSErrorCopyTarPlanAlreadyExists.builtIn));
    EXPECT_EQ(data.prices().value(again, "ID_PRICE"), copyId);
    EXPECT_EQ(database().count("select count(*) from price"), 2);
}

TEST_F(SettingsDataTest, ItemsTakeTheSelectedPlanTheirDefaultsAndMaskedTimes) {
    database().exec("insert into price (id_price, name) values (5, 'A')");
    database().exec("insert into price (id_price, name) values (6, 'B')");
    database().commit();
    client::SettingsData& data = open();
    // Plan B has id 6, which must reach the stored item whatever is written into its ID_PRICE
    // cell.
    data.selectPlan(data.prices().locate("NAME", QStringLiteral("B")));
    client::EditableTableModel& items = data.priceItems();
    ASSERT_TRUE(items.insert(0));
    EXPECT_EQ(items.value(0, "TIME_END").toTime(), QTime(23, 59, 59));
    EXPECT_EQ(items.value(0, "DATE_CHANGE").toDate(), QDate::currentDate());
    ASSERT_TRUE(items.setValue(0, "DAY_BEGIN", 1));
    ASSERT_TRUE(items.setValue(0, "DAY_END", 5));
    ASSERT_TRUE(items.setValue(0, "TIME_BEGIN", QStringLiteral("25:00:00")));
    // An incomplete time turns into midnight; it does not fall back to the default of 23:59:59.
    ASSERT_TRUE(items.setValue(0, "TIME_END", QStringLiteral("12:3_:__")));
    // A grouping space and a decimal comma are both accepted on input and give 1234.5, while the
    // grid shows the value with a point and two decimals.
    ASSERT_TRUE(items.setValue(0, "PRICE", QStringLiteral("1 234,5")));
    ASSERT_TRUE(items.setValue(0, "TYPE_TARIFFICATION", 3));
    ASSERT_TRUE(items.setValue(0, "ID_PRICE", 5)); // any other plan is overruled
    ASSERT_TRUE(items.post());
    const db::Row row = database().row("select id_price, time_begin, time_end, price, type_tariffication "
                                       "from price_item");
    EXPECT_EQ(row.asInt(0), 6);
    EXPECT_EQ(row.asTime(1), (db::Time{0, 0, 0, 0}));
    EXPECT_EQ(row.asTime(2), (db::Time{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(row.asDouble(3), 1234.5);
    EXPECT_EQ(items.data(items.index(0, items.fieldIndex("PRICE"))).toString(), QStringLiteral("1 234.50"));

    // The minus button empties the type: NULL is stored.
    ASSERT_TRUE(items.setValue(0, "TYPE_TARIFFICATION", QVariant()));
    ASSERT_TRUE(items.post());
    EXPECT_TRUE(database().row("select type_tariffication from price_item").isNull(0));
}

TEST_F(SettingsDataTest, MissingValueOfAnItemKeepsItInEditWithItsOwnMessage) {
    database().exec("insert into price (id_price, name) values (5, 'A')");
    database().commit();
    client::SettingsData& data = open();
    data.selectPlan(0);
    client::EditableTableModel& items = data.priceItems();
    ASSERT_TRUE(items.insert(0));
    ASSERT_TRUE(items.setValue(0, "DAY_BEGIN", 1));
    // Only DAY_BEGIN was typed, so the post fails. The box carries the client's own text, and the
    // row stays open for the missing values.
    EXPECT_FALSE(items.post());
    EXPECT_TRUE(items.isEditing());
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8(client::msg::RSFieldMustHaveValue.builtIn));
}

TEST_F(SettingsDataTest, RateIsStampedWithTheLoggedInUser) {
    database().exec("insert into currency (id_currency, name) values (1, 'USD')");
    database().commit();
    client::SettingsData& data = open();
    data.selectCurrency(0);
    // addRate puts the new rate at row 0 in edit, ready for its value.
    ASSERT_TRUE(data.addRate());
    client::EditableTableModel& rates = data.rates();
    ASSERT_TRUE(rates.setValue(0, "RATE", QStringLiteral("92,5")));
    ASSERT_TRUE(rates.post());
    const db::Row row = database().row("select r.rate, u.name from currency_rate r join users u "
                                       "on u.id_user = r.id_user");
    EXPECT_DOUBLE_EQ(row.asDouble(0), 92.5);
    // The join goes through id_user of the rate, so the name proves that the current user was
    // written without being set by the test.
    EXPECT_EQ(row.asTrimmed(1), "clerk");
    EXPECT_FALSE(rates.edit(0)); // rates are only added
    EXPECT_FALSE(rates.remove({0}));

    // A currency name being edited is asked about first.
    ASSERT_TRUE(data.currencies().setValue(0, "NAME", QStringLiteral("EUR")));
    ui.confirmAnswer = false;
    // After a refusal no rate is added and the new name stays pending, which is why the next call
    // asks again. With a yes the name is posted first, then the rate is added.
    EXPECT_FALSE(data.addRate());
    EXPECT_EQ(ui.questions.back(), QStringLiteral("Название валюты редактируется. Записать?"));
    ui.confirmAnswer = true;
    EXPECT_TRUE(data.addRate());
    EXPECT_EQ(database().count("select count(*) from currency where name = 'EUR'"), 1);
}

TEST_F(SettingsDataTest, ThreeWatchedNumbersGoInOneDelete) {
    for (const char* number : {"111", "222", "333", "444"})
        database().exec("insert into events (dial_number) values (?)", std::string(number));
    database().commit();
    client::SettingsData& data = open();
    ASSERT_EQ(data.events().rowCount(), 4);
    // The indexes mean the rows as they stood before the call. If they were applied one by one to
    // a shrinking list, 0, 1 and 2 would hit 111 and 333 and then miss, so the check that only 444
    // remains matters.
    EXPECT_TRUE(data.events().remove({0, 1, 2}));
    EXPECT_EQ(database().count("select count(*) from events"), 1);
    EXPECT_EQ(database().count("select count(*) from events where dial_number = '444'"), 1);
}

TEST_F(SettingsDataTest, WatchedNumbersAreReadOnlyWithoutTheirRight) {
    database().exec("insert into events (dial_number) values ('111')");
    database().commit();
    // 0xFF & ~128 is 127, which leaves out right 8. The user is still in group 0, so the group
    // does not stand in for the right.
    client::SettingsData& data = open(0xFF & ~128);
    EXPECT_FALSE(data.events().insert(0));
    EXPECT_FALSE(data.events().setValue(0, "DIAL_NUMBER", QStringLiteral("5")));
    EXPECT_FALSE(data.events().remove({0}));
}

TEST_F(SettingsDataTest, SwitchingTheWatchedNumberFunctionTakesEffectAtOnce) {
    database().exec("insert into events (dial_number) values ('5551234')");
    database().commit();
    client::SettingsData& data = open();
    data.setWatchedNumbersOn(true);
    EXPECT_TRUE(
        dataModule().subscribedEvents().contains(QString::fromUtf8(client::DataModule::kWatchedNumberEvent)));
    data.setWatchedNumbersOn(false);
    EXPECT_FALSE(
        dataModule().subscribedEvents().contains(QString::fromUtf8(client::DataModule::kWatchedNumberEvent)));
    // The choice is also written to the ini file, not just to the running subscription.
    EXPECT_EQ(cnst::IniFile(iniPath()).readString("ProgramSettings", "psLoggedCalledNumbers"), "0");
    int newRecordNotes = 0;
    QObject::connect(&dataModule(), &client::DataModule::newRecordsInLog,
                     [&](const QString&) { ++newRecordNotes; });
    // Events posted before the subscription is armed would be missed, and the wait below would
    // then run out.
    waitUntilEventsArmed();
    // The call goes to the number entered as watched above, so a subscription left alive would
    // bring up the warning. Firebird delivers events at commit.
    database().exec(
        "execute procedure sp_insert_log (date '2024-02-01', time '10:00:00', '101', '01', '5551234', "
        "time '00:01:10', null, null, null, 0, 0, 1)");
    database().commit();
    // The new-record event still arrives; the watched-number warning, posted with it, does not.
    EXPECT_TRUE(test::runEventsUntil([&] { return newRecordNotes > 0; }, 10s));
    for (const auto& box : ui.boxes)
        EXPECT_NE(box.text, QString::fromUtf8(client::msg::RSWatchedNumberCalled.builtIn));
}

TEST_F(SettingsDataTest, ColoursOfTheSettingsRowAreWrittenAndShown) {
    client::SettingsData& data = open();
    EXPECT_FALSE(data.watchedNumberColour().isValid());
    ASSERT_TRUE(data.setWatchedNumberColour(QColor(255, 0, 0)));
    ASSERT_TRUE(data.setCallColours(QColor(0, 0, 255), QColor()));
    const db::Row row = database().row("select color_font_log_called_numbers, color_font_incoming_calls, "
                                       "color_font_internal_calls from updater$program_settings");
    // Colours are stored with red in the lowest byte and blue in the highest: pure red is 0x0000FF
    // and pure blue 0xFF0000. An invalid QColor is written as 0.
    EXPECT_EQ(row.asInt(0), 0x0000FF);
    EXPECT_EQ(row.asInt(1), 0xFF0000);
    EXPECT_EQ(row.asInt(2), 0);
    EXPECT_EQ(data.watchedNumberColour(), QColor(255, 0, 0));
    EXPECT_EQ(data.incomingCallColour(), QColor(0, 0, 255));
}

TEST_F(SettingsDataTest, ClosingPostsPendingRowsAndReadsTheSharedListsAgain) {
    client::SettingsData& data = open();
    ASSERT_TRUE(data.extLines().insert(0));
    ASSERT_TRUE(data.extLines().setValue(0, "EXT", QStringLiteral("201")));
    ASSERT_TRUE(data.extLines().setValue(0, "DEPARTMENT", QStringLiteral("Бухгалтерия")));
    // The shared list was read before this row existed, and the row itself is not posted yet.
    EXPECT_EQ(dataModule().qryEXT().rowCount(), 0);
    // Closing posts the open row without an explicit post() and then rereads the shared lists, so
    // both the extension and its department appear there.
    EXPECT_TRUE(data.closeAll());
    EXPECT_EQ(dataModule().qryEXT().rowCount(), 1);
    EXPECT_EQ(dataModule().qryEXT_Department().value(0, "DEPARTMENT").toString(),
              QStringLiteral("Бухгалтерия"));
}

TEST_F(SettingsDataTest, LostDatabaseWhileEditingIsToldOnceWithoutACrash) {
    client::SettingsData& data = open();
    ASSERT_TRUE(data.coLines().insert(0));
    ASSERT_TRUE(data.coLines().setValue(0, "CO", QStringLiteral("01")));
    test::cutConnection(database(), dataModule());
    EXPECT_FALSE(data.coLines().post());
    // The module marks itself as ending after the first failure. Later calls still return false
    // but add no further box, so the count stays at one.
    EXPECT_TRUE(dataModule().isEnding());
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8(client::msg::RSConnectionLost.builtIn));
    EXPECT_FALSE(data.closeAll());
    EXPECT_FALSE(data.prices().open());
    EXPECT_EQ(ui.boxes.size(), 1U);
}

} // namespace
