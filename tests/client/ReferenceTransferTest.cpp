/*
 * Moves reference registers between two test databases through semicolon-separated text files,
 * checking the exact exported bytes, the imported rows and the errors for bad input. Data takes
 * one path: importText writes bytes to a temporary file and hands it to importFile, which reads
 * the file, turns it into parameters and only then writes through the target's transaction;
 * transfer puts an export in front of the same path. Faults found while reading or converting
 * surface as ReferenceFileError, those raised by the database as db::DbError, and the tests keep
 * the two apart.
 */
#include "client/core/ReferenceTransfer.h"
#include "shared/cnst/Codepage.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDatabase.h"

#include <QDate>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace ats;
using client::ReferenceRegister;

// The formats of a Russian office: 31.12.2026, 23:59:59, decimal comma.
const client::ReferenceTextFormats kFormats{};

// Literals in this source are UTF-8 while the databases and exported files hold CP1251 bytes, so
// Cyrillic text is converted before it is stored or compared. Plain ASCII such as 'Mobile' has the
// same bytes in both and goes without.
std::string cp(const char* utf8) {
    return cnst::utf8ToCp1251(utf8);
}

using ats::test::readFile;
using ats::test::writeFile;

// Every row of a query as text, NULL shown as "<null>", for comparing two databases.
std::vector<std::string> dump(test::SchemaDatabase& db, const std::string& sql) {
    // Rows keep the order of the query, so a caller comparing two databases needs an "order by" in
    // its SQL.
    std::vector<std::string> lines;
    for (const db::Row& row : db.rows(sql)) {
        std::string line;
        // Each value is closed by "|", the last one too: a code 7 followed by NULL gives
        // "7|<null>|", while an empty string would give "7||". NULL and empty therefore stay
        // distinguishable.
        for (int i = 0; i < row.columnCount(); ++i)
            line += (row.isNull(i) ? std::string("<null>") : row.asString(i)) + "|";
        lines.push_back(line);
    }
    return lines;
}

class ReferenceTransferTest : public testing::Test {
protected:
    // Exports a register of source and imports the file into target; returns the file's bytes.
    std::string transfer(ReferenceRegister reg, test::SchemaDatabase& source, test::SchemaDatabase& target) {
        // Successive transfers in a test share this file name, so the exact byte comparisons hold
        // only if an export replaces the previous register's content.
        const std::string path = m_dir.file("register.txt");
        client::exportReference(source.tx(), reg, path, kFormats);
        importFile(reg, path, target);
        return readFile(path);
    }
    // The parameters are an argument of importReference, so the whole file is converted before the
    // first row can be written. The result is the number importReference reports, 2 for a file of
    // two good lines.
    std::size_t importFile(ReferenceRegister reg, const std::string& path, test::SchemaDatabase& target) {
        const client::ReferenceFile file = client::readReferenceFile(path);
        return client::importReference(target.tx(), reg, client::referenceParameters(reg, file, kFormats));
    }
    std::size_t importText(ReferenceRegister reg, const std::string& bytes, test::SchemaDatabase& target) {
        const std::string path = m_dir.file("import.txt");
        writeFile(path, bytes);
        return importFile(reg, path, target);
    }
    // The error an import of the bytes raises before anything is written.
    client::ReferenceFileError refusal(ReferenceRegister reg, const std::string& bytes) {
        // Only ReferenceFileError is caught. A db::DbError passes through and fails the test, so a
        // line that the database itself turned down cannot count as a refusal of the file.
        try {
            importText(reg, bytes, m_target);
        } catch (const client::ReferenceFileError& error) {
            return error;
        }
        // Reached when the import went through. ADD_FAILURE lets the function go on, so it still
        // has to return something; line -1 matches no expected case.
        ADD_FAILURE() << "no refusal";
        return client::ReferenceFileError("", -1);
    }

    test::TempDir m_dir;
    test::SchemaDatabase m_source;
    test::SchemaDatabase m_target;
};

// Items refer to their price plan and currency by name in the file, not by id, so the target is
// free to number its rows differently.
TEST_F(ReferenceTransferTest, EveryRegisterComesBackTheSameInAnEmptyDatabase) {
    test::SchemaDatabase& s = m_source;
    s.exec("insert into price (id_price, name) values (1, ?)", cp("Город"));
    s.exec("insert into price (id_price, name) values (2, 'Mobile')");
    s.exec("insert into currency (id_currency, name) values (1, 'USD')");
    s.exec(
        "insert into tariff (code, name, name2, id_price, mobil_phone, color_font, color_background) values "
        "('8029', ?, ?, 2, 1, 255, 0)",
        cp("Минск; МТС"), cp("моб."));
    s.exec(
        "insert into tariff (code, name, name2, id_price, mobil_phone, color_font, color_background) values "
        "('2', ?, null, 1, 0, null, 0)",
        cp("Город"));
    s.exec(
        "insert into co_line (id_co_line, co, name, operator, save_log, type_tariffication, "
        "dontusefirstseconds, date_change, flag_history) values (1, '01', '2223344', 'Beltelecom', 1, 3, 5, "
        "current_date, 0)");
    s.exec("insert into co_line (id_co_line, co, name, operator, save_log, type_tariffication, "
           "dontusefirstseconds, date_change, flag_history) values (2, '02', null, null, 0, null, null, "
           "current_date, 0)");
    s.exec("insert into ext_line (id_ext_line, ext, name, department, save_log, date_change, flag_history) "
           "values (1, '101', ?, ?, 1, date '2020-05-06', 0)",
           cp("Иванов"), cp("Бухгалтерия"));
    s.exec("insert into account_code (acc_code, name) values ('77', ?)", cp("Петров"));
    s.exec(
        "insert into price_item (id_price_item, id_price, day_begin, day_end, time_begin, time_end, price, "
        "id_currency, co, pay_for_start_talk, type_tariffication, dontusefirstseconds, sec_begin, sec_end, "
        "date_change, flag_direction) values (1, 1, 1, 5, '08:00:00', '19:59:59', 0.1234, 1, '01', 0.5, 23, "
        "3, "
        "0, 60, date '2025-01-02', 0)");
    s.exec(
        "insert into price_item (id_price_item, id_price, day_begin, day_end, time_begin, time_end, price, "
        "id_currency, co, pay_for_start_talk, type_tariffication, dontusefirstseconds, sec_begin, sec_end, "
        "date_change, flag_direction) values (2, 2, 6, 7, '00:00:00', '23:59:59', 1250.5, null, null, null, "
        "null, null, null, null, date '2025-01-03', 0)");
    s.commit();

    // The separator inside a name cannot stand in a field: it becomes a comma.
    EXPECT_EQ(transfer(ReferenceRegister::Tariff, s, m_target),
              cp("2;Город;Город;0;;\r\n8029;Минск, МТС;Mobile;1;255;моб.\r\n"));
    EXPECT_EQ(transfer(ReferenceRegister::CoLine, s, m_target),
              "01;2223344;1;3;5;Beltelecom\r\n02;;0;;;\r\n");
    EXPECT_EQ(transfer(ReferenceRegister::ExtLine, s, m_target),
              cp("101;Иванов;Бухгалтерия;1;06.05.2020\r\n"));
    EXPECT_EQ(transfer(ReferenceRegister::AccountCode, s, m_target), cp("77;Петров\r\n"));
    // The item with id 2 comes first, so lines do not follow the item ids. Prices take a decimal
    // comma without grouping (1250.5 becomes 1250,5), and the seven NULL columns between price and
    // date leave seven empty fields, fourteen fields in all.
    EXPECT_EQ(transfer(ReferenceRegister::Price, s, m_target),
              cp("Mobile;6;7;00:00:00;23:59:59;1250,5;;;;;;;;03.01.2025\r\n"
                 "Город;1;5;08:00:00;19:59:59;0,1234;USD;01;0,5;23;3;0;60;02.01.2025\r\n"));

    // The export turned the semicolon of this name into a comma, so the target holds a different
    // text. Putting the original back leaves every other column to be compared as imported.
    m_target.exec("update tariff set name = ? where code = '8029'", cp("Минск; МТС"));
    // Ids are left out and names joined in, because ids belong to each database. The date_change
    // of co_line is not in its file and that of ext_line is not read back, so neither is compared;
    // for price_item the date is the fourteenth field and must survive.
    for (const char* sql :
         {"select t.code, t.name, t.name2, p.name, t.mobil_phone, t.color_font, t.color_background from "
          "tariff t "
          "left join price p on p.id_price = t.id_price order by t.code",
          "select co, name, operator, save_log, type_tariffication, dontusefirstseconds, flag_history from "
          "co_line order by co",
          "select ext, name, department, save_log, flag_history from ext_line order by ext",
          "select acc_code, name from account_code order by acc_code",
          "select p.name, i.day_begin, i.day_end, i.time_begin, i.time_end, i.price, c.name, i.co, "
          "i.pay_for_start_talk, i.type_tariffication, i.dontusefirstseconds, i.sec_begin, i.sec_end, "
          "i.date_change from price_item i join price p on p.id_price = i.id_price left join currency c on "
          "c.id_currency = i.id_currency order by p.name"})
        EXPECT_EQ(dump(m_target, sql), dump(m_source, sql)) << sql;
}

// "not a date" would be refused if the field were parsed. Both rows get today's date instead, and
// the empty department of the second line becomes NULL.
TEST_F(ReferenceTransferTest, TheFifthFieldOfAnExtensionIsNeverRead) {
    EXPECT_EQ(importText(ReferenceRegister::ExtLine, "101;Ivanov;Sales;0;not a date\r\n102;Petrov;;1;\r\n",
                         m_target),
              2u);
    EXPECT_EQ(
        dump(m_target, "select ext, name, department, save_log, date_change from ext_line order by ext"),
        (std::vector<std::string>{
            "101|Ivanov|Sales|0|" +
                db::toString(db::Date{QDate::currentDate().year(), QDate::currentDate().month(),
                                      QDate::currentDate().day()}) +
                "|",
            "102|Petrov|<null>|1|" +
                db::toString(db::Date{QDate::currentDate().year(), QDate::currentDate().month(),
                                      QDate::currentDate().day()}) +
                "|"}));
}

// Thirteen fields means the closing date is absent altogether, so date_change becomes today. The
// two lines also show that both 0.05 and 0,1 are accepted as prices.
TEST_F(ReferenceTransferTest, PriceLinesOfThirteenFieldsAreStampedNowAndEmptyNumbersStayNull) {
    EXPECT_EQ(
        importText(
            ReferenceRegister::Price,
            "Night;1;7;00:00:00;07:59:59;0.05;;;;;;;\r\nDay;1;7;08:00:00;23:59:59;0,1;EUR;;1;2;3;4;5\r\n",
            m_target),
        2u);
    const QDate today = QDate::currentDate();
    const std::string date = db::toString(db::Date{today.year(), today.month(), today.day()});
    EXPECT_EQ(dump(m_target, "select p.name, i.type_tariffication, i.dontusefirstseconds, i.sec_begin, "
                             "i.sec_end, i.date_change, c.name from price_item i join price p on "
                             "p.id_price = i.id_price left join currency c on c.id_currency = i.id_currency "
                             "order by p.name"),
              (std::vector<std::string>{"Day|2|3|4|5|" + date + "|EUR|",
                                        "Night|<null>|<null>|<null>|<null>|" + date + "|<null>|"}));
    // Sorted by name, "Day" is row 0 and "Night" row 1, the reverse of their order in the file.
    const std::vector<db::Row> prices =
        m_target.rows("select i.price, i.pay_for_start_talk from price_item i join price p on "
                      "p.id_price = i.id_price order by p.name");
    EXPECT_DOUBLE_EQ(prices[0].asDouble(0), 0.1);
    EXPECT_DOUBLE_EQ(prices[0].asDouble(1), 1.0);
    EXPECT_DOUBLE_EQ(prices[1].asDouble(0), 0.05);
}

// The first line stops after the colour and the second after the price plan. A missing phone flag
// becomes 0, a missing colour or sixth field NULL, and color_background is 0 for both.
TEST_F(ReferenceTransferTest, DirectionsWithoutTheSixthFieldGetNoAttribute) {
    importText(ReferenceRegister::Tariff, "375;Belarus;World;0;16711680\r\n7;Russia;World\r\n", m_target);
    EXPECT_EQ(dump(m_target,
                   "select code, name, name2, mobil_phone, color_font, color_background from tariff "
                   "order by code"),
              (std::vector<std::string>{"375|Belarus|<null>|0|16711680|0|", "7|Russia|<null>|0|<null>|0|"}));
}

TEST_F(ReferenceTransferTest, ARefusedLineRollsTheWholeFileBack) {
    // The second item has no first day: the database refuses it, and the first item goes too.
    const std::string bytes =
        "Plan;1;5;08:00:00;19:59:59;1;;;;;;;;\r\nPlan;;5;08:00:00;19:59:59;1;;;;;;;;\r\n";
    // An empty day passes the conversion and fails only in the database, hence DbError and not
    // ReferenceFileError.
    EXPECT_THROW(importText(ReferenceRegister::Price, bytes, m_target), db::DbError);
    // Committing before counting matters: anything the failed import had left in the open
    // transaction would now become permanent and show in the counts. The price plan created for
    // "Plan" has to be gone as well.
    m_target.commit();
    EXPECT_EQ(m_target.count("select count(*) from price_item"), 0);
    EXPECT_EQ(m_target.count("select count(*) from price"), 0);
}

// The first pass has no byte order mark, so UTF-8 must be recognised from the text itself; the
// second pass has one, which must not become part of the code '8017'.
TEST_F(ReferenceTransferTest, UnicodePriceListsAreReadAsTheirLetters) {
    for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
        importText(ReferenceRegister::Tariff, bom + "8017;Минск;Город;0;0;Городской\r\n", m_target);
        EXPECT_EQ(m_target.row("select name, name2 from tariff where code = '8017'").asString(0),
                  cp("Минск"));
        // Clears the row so that the second pass has to create it anew and cannot pass on the
        // result of the first.
        m_target.exec("delete from tariff");
        m_target.commit();
    }
    // A name of 61 Cyrillic letters in UTF-8 (122 bytes) is cut to 60 letters.
    std::string longName;
    for (int i = 0; i < 61; ++i)
        longName += "Ж";
    importText(ReferenceRegister::Tariff, "1;" + longName + ";P;0;0\r\n", m_target);
    // Ж is the single byte C6 in CP1251. Cutting the UTF-8 form at 60 bytes would have left only
    // 30 letters, so the limit applies after conversion.
    EXPECT_EQ(m_target.row("select name from tariff where code = '1'").asString(0), std::string(60, '\xC6'));
}

TEST_F(ReferenceTransferTest, BadFilesAreRefusedNamingTheLineBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        ReferenceRegister reg;
        std::string bytes;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"empty", ReferenceRegister::AccountCode, "", 0, "no line"},
        {"only_blank_lines", ReferenceRegister::AccountCode, "\r\n  \r\n", 0, "no line"},
        {"binary", ReferenceRegister::AccountCode, std::string("77;A\r\n\x01\x02\x00\x03;B\r\n", 12), 2,
         "binary"},
        {"megabyte_line", ReferenceRegister::AccountCode, "1;A\n" + std::string(1 << 20, 'x') + "\n", 2,
         "longer"},
        {"too_few_fields", ReferenceRegister::Tariff, "375;Belarus\r\n", 1, "PRICE_NAME"},
        {"text_for_a_number", ReferenceRegister::Price, "P;1;five;08:00:00;19:59:59;1;;;;;;;;\r\n", 1,
         "DAY_END"},
        {"bad_time", ReferenceRegister::Price, "P;1;5;25:00:00;19:59:59;1;;;;;;;;\r\n", 1, "TIME_BEGIN"},
        {"bad_price", ReferenceRegister::Price,
         "P;1;5;08:00:00;19:59:59;1;;;;;;;;\r\nP;1;5;08:00:00;19:59:59;x;;;;;;;;\r\n", 2, "PRICE"},
        {"empty_key", ReferenceRegister::CoLine, "01;A;1;;;\r\n;B;1;;;\r\n", 2, "CO"},
    };
    for (const Case& c : cases) {
        const client::ReferenceFileError error = refusal(c.reg, c.bytes);
        EXPECT_EQ(error.line(), c.line) << c.name;
        EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
            << c.name << ": " << error.what();
    }
    // As after a failed import above, the commit would make any stray row permanent before the
    // tables are counted. Table price is included because importing an item can create its plan.
    m_target.commit();
    for (const char* table : {"account_code", "tariff", "price", "price_item", "co_line"})
        EXPECT_EQ(m_target.count(std::string("select count(*) from ") + table), 0) << table;
}

} // namespace
