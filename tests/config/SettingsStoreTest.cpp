/*
 * Exercises the functions that load, save and list settings kept in the database: the program
 * settings row, the skipped numbers and the number conversion rules. Writes go through one
 * transaction and are read back through another or by direct query, so a value appears only if the
 * write function has committed it. Direct queries are used where the read functions would hide the
 * difference between NULL and an empty text.
 */
#include "collector/config/DialNumberLists.h"
#include "collector/config/ProgramSettingsRow.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/db/DbError.h"
#include "shared/db/Generators.h"
#include "tests/schema/SchemaDatabase.h"

#include <gtest/gtest.h>

using namespace ats;
using namespace ats::config;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // Declared ahead of the transactions, which are built on its connection and must be destroyed
    // before it.
    test::SchemaDatabase m_db;
    db::Transaction m_read{m_db.connection(), db::TransactionMode::Read};
    db::Transaction m_write{m_db.connection(), db::TransactionMode::Write};
};

// Keeps the order of the rows, so comparing the result checks sorting as well as content.
std::vector<std::string> skipNumbers(const std::vector<SkipDialNumber>& rows) {
    std::vector<std::string> numbers;
    for (const SkipDialNumber& row : rows)
        numbers.push_back(row.DIAL_NUMBER);
    return numbers;
}

} // namespace

TEST_F(SettingsStoreTest, TheSettingsRowRoundTripsWithAnEmptyNameAsNull) {
    ProgramSettingsRow row = readProgramSettingsRow(m_read);
    EXPECT_EQ(row.ID_PROGRAM_SETTINGS, 1);

    row.ATS_TYPE = 64;
    row.ATS_NAME = cnst::utf8ToCp1251("Офис на Ленина");
    row.LOGGER_ASK_PASSWORD = true;
    writeProgramSettingsRow(m_write, row);
    EXPECT_FALSE(m_write.isActive()) << "committed at once";
    // m_read was already used before the write, so this read must see the newly committed row and
    // not an older snapshot.
    const ProgramSettingsRow stored = readProgramSettingsRow(m_read);
    EXPECT_EQ(stored.ATS_TYPE, 64);
    EXPECT_EQ(stored.ATS_NAME, row.ATS_NAME);
    EXPECT_TRUE(stored.LOGGER_ASK_PASSWORD);

    // A name of blanks only is treated like an empty one. The password flag goes back to false
    // here, so both of its values are stored and read.
    for (const char* name : {"", "   "}) {
        row.ATS_NAME = name;
        row.LOGGER_ASK_PASSWORD = false;
        writeProgramSettingsRow(m_write, row);
        // Asks the column directly, because readProgramSettingsRow returns "" for NULL and could
        // not tell the two apart.
        EXPECT_TRUE(m_db.row("select ats_name from updater$program_settings").isNull(0))
            << '"' << name << '"';
        EXPECT_EQ(readProgramSettingsRow(m_read).ATS_NAME, "");
        EXPECT_FALSE(readProgramSettingsRow(m_read).LOGGER_ASK_PASSWORD);
    }
}

TEST_F(SettingsStoreTest, AStoredNullTypeReadsAsTheFirstType) {
    m_db.exec("update updater$program_settings set ats_type = null, logger_ask_password = null");
    m_db.commit();
    const ProgramSettingsRow row = readProgramSettingsRow(m_read);
    EXPECT_EQ(row.ATS_TYPE, 0);
    EXPECT_FALSE(row.LOGGER_ASK_PASSWORD);
}

// Needs no fixture: the text is built from the row's fields and the catalogue, without a database.
TEST(ExchangeStatusTextTest, CatalogueNameThenTheInstallationsName) {
    const std::string office = cnst::utf8ToCp1251("Офис");
    struct Case {
        int type;
        std::string name;
        std::string expected;
    };
    // The separator appears only when a name remains: type 22 with two blanks gives the catalogue
    // name alone. Type 99 gets a label made from its number, so "PBX" yields "ATS type 99 - PBX".
    const Case cases[] = {
        {0, "", cnst::utf8ToCp1251(cnst::exchangeType(0).name)},
        {64, office, cnst::utf8ToCp1251(cnst::exchangeType(64).name) + " - " + office},
        {22, "  ", cnst::utf8ToCp1251(cnst::exchangeType(22).name)},
        {99, "PBX", "ATS type 99 - PBX"},
    };
    for (const Case& c : cases) {
        ProgramSettingsRow row;
        row.ATS_TYPE = c.type;
        row.ATS_NAME = c.name;
        EXPECT_EQ(exchangeStatusText(row), c.expected) << c.type;
    }
}

TEST_F(SettingsStoreTest, SkipListTakesKeysFromTheGeneratorAndListsByNumber) {
    // The keys are checked relative to this value, so the test does not depend on where the
    // generator stands. If it is at 10, the inserts must return 11, 12 and 13, even for the row
    // that arrives with key 999.
    const std::int64_t before = db::generatorValue(m_write, "GEN_ID_SKIP_DIAL_NUMBER");
    const std::int64_t first = insertSkipDialNumber(m_write, {0, "8095"});
    const std::int64_t second = insertSkipDialNumber(m_write, {999, "101"});
    const std::int64_t third = insertSkipDialNumber(m_write, {0, "555"});
    EXPECT_EQ(first, before + 1);
    EXPECT_EQ(second, before + 2) << "the row's own key is not used";
    EXPECT_EQ(third, before + 3);

    auto rows = listSkipDialNumbers(m_read);
    // Inserted as 8095, 101, 555, so this order can't come from the keys.
    EXPECT_EQ(skipNumbers(rows), (std::vector<std::string>{"101", "555", "8095"}));
    EXPECT_EQ(rows.front().ID_SKIP_DIAL_NUMBER, second);

    updateSkipDialNumber(m_write, {second, "101"}, {second, "102"});
    deleteSkipDialNumber(m_write, third);
    EXPECT_EQ(skipNumbers(listSkipDialNumbers(m_read)), (std::vector<std::string>{"102", "8095"}));
    // The old and new rows must carry the same key; an update can't move an entry to another key.
    EXPECT_THROW(updateSkipDialNumber(m_write, {second, "102"}, {first, "102"}), std::invalid_argument);
}

TEST_F(SettingsStoreTest, AnEmptyRequiredNumberIsRefusedByTheDatabaseAndNothingStays) {
    EXPECT_THROW(insertSkipDialNumber(m_write, {0, ""}), db::DbError);
    // Only the replacement is set. The original mask stays empty, and that is the field the
    // database refuses.
    ConvertDialNumber rule;
    rule.DIAL_NUMBER_MASK_CONVERT = "8";
    EXPECT_THROW(insertConvertDialNumber(m_write, rule), db::DbError);
    // A failed insert has to end its own transaction, or the next write would start inside the
    // failed one.
    EXPECT_FALSE(m_write.isActive()) << "rolled back";
    EXPECT_TRUE(listSkipDialNumbers(m_read).empty());
    EXPECT_TRUE(listConvertDialNumbers(m_read).empty());
}

TEST_F(SettingsStoreTest, ConversionRulesStoreEmptyTextsAsNullAndStartAtTheBeginning) {
    const std::int64_t before = db::generatorValue(m_write, "GEN_ID_CONVERT_DIAL_NUMBER");
    ConvertDialNumber rule;
    EXPECT_EQ(rule.FLAG_CONVERT, kConvertAtStart) << "a new rule starts with \"at the start\"";
    rule.DIAL_NUMBER_MASK_ORIGINAL = "8";
    const std::int64_t id = insertConvertDialNumber(m_write, rule);
    EXPECT_EQ(id, before + 1);

    // Queried directly because the listing turns NULL texts into "". The stored 0 is the value of
    // kConvertAtStart.
    const db::Row stored = m_db.row("select dial_number_mask_convert, co, flag_convert, flag_direction "
                                    "from convert_dial_number where id_convert_dial_number = ?",
                                    id);
    EXPECT_TRUE(stored.isNull("DIAL_NUMBER_MASK_CONVERT"));
    EXPECT_TRUE(stored.isNull("CO"));
    EXPECT_EQ(stored.asInt("FLAG_CONVERT"), 0);
    EXPECT_TRUE(stored.isNull("FLAG_DIRECTION"));

    // The insert returns the key without putting it into the rule, so it is copied in before whole
    // rules are compared.
    rule.ID_CONVERT_DIAL_NUMBER = id;
    const auto listed = listConvertDialNumbers(m_read);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front(), rule);
}

TEST_F(SettingsStoreTest, AnUpdateWritesOnlyTheColumnsThatChanged) {
    ConvertDialNumber rule;
    rule.DIAL_NUMBER_MASK_ORIGINAL = "810";
    rule.DIAL_NUMBER_MASK_CONVERT = "00";
    rule.CO = "01";
    rule.FLAG_DIRECTION = 0;
    rule.ID_CONVERT_DIAL_NUMBER = insertConvertDialNumber(m_write, rule);

    // Another station changes the line meanwhile; this edit touches other columns only.
    m_db.exec("update convert_dial_number set co = '07' where id_convert_dial_number = ?",
              rule.ID_CONVERT_DIAL_NUMBER);
    // Ends the other station's change first; left pending, it would conflict with the update of
    // the same row.
    m_db.commit();
    // Starting from a copy leaves CO at "01" in both versions. The update compares the two, finds
    // no change there and leaves the column out, so the "07" stored meanwhile survives.
    ConvertDialNumber edited = rule;
    edited.FLAG_CONVERT = kConvertAnywhere;
    edited.DIAL_NUMBER_MASK_CONVERT = "";
    // The direction was 0, a real value; clearing it must store no direction at all, which differs
    // from 0.
    edited.FLAG_DIRECTION = std::nullopt;
    updateConvertDialNumber(m_write, rule, edited);

    const auto listed = listConvertDialNumbers(m_read);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().CO, "07");
    EXPECT_EQ(listed.front().FLAG_CONVERT, kConvertAnywhere);
    EXPECT_EQ(listed.front().DIAL_NUMBER_MASK_CONVERT, "");
    EXPECT_EQ(listed.front().FLAG_DIRECTION, std::nullopt);
    EXPECT_TRUE(m_db.row("select dial_number_mask_convert from convert_dial_number").isNull(0));

    deleteConvertDialNumber(m_write, rule.ID_CONVERT_DIAL_NUMBER);
    EXPECT_TRUE(listConvertDialNumbers(m_read).empty());
}
