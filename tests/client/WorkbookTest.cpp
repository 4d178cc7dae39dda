/*
 * Checks the path from a workbook on disk to rows in the tariff table: the active sheet is read
 * into text cells, the cells become import parameters, and the import writes them. The same
 * directions are given in four forms, two stored files and two written here, and must give the
 * same result. Further tests cover a sheet with only a header, the text form of numbers, a row
 * without a code, and files that must be refused with a clear message.
 */
#include "client/core/ReferenceTransfer.h"
#include "client/core/TariffSheetImport.h"
#include "client/core/WorkbookReader.h"
#include "shared/cnst/Codepage.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/support/TestDatabase.h"

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace ats;
namespace fs = std::filesystem;

const fs::path kData = ATS_CLIENT_TEST_DATA_DIR;

// The database keeps text in code page 1251, so expected values are converted before they are
// compared.
std::string cp(const char* utf8) {
    return cnst::utf8ToCp1251(utf8);
}

// A directions workbook as an office writes it with a spreadsheet program, in .xlsx: shared strings,
// or inline strings when written row by row (constant memory); the directions on the second,
// active sheet.
std::string writeXlsx(const test::TempDir& dir, const char* name, bool constantMemory,
                      bool headerOnly = false) {
    const std::string path = dir.file(name);
    lxw_workbook_options options{};
    // In constant memory mode the library flushes each row when the next one begins, so the cells
    // below must be written in rising row order.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    // This sheet comes first in the book, so a reader that took the first sheet instead of the
    // active one would fail.
    lxw_worksheet* other = workbook_add_worksheet(book, "Other");
    worksheet_write_string(other, 0, 0, "not this one", nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Directions");
    const char* header[] = {"Код", "Направление", "План", "Признак"};
    for (lxw_col_t c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, c, header[c], nullptr);
    if (!headerOnly) {
        // One code is stored as a number and the next as text; both must come out as plain digits.
        worksheet_write_number(sheet, 1, 0, 375, nullptr);
        worksheet_write_string(sheet, 1, 1, "Беларусь", nullptr);
        worksheet_write_string(sheet, 1, 2, "Мир", nullptr);
        worksheet_write_string(sheet, 2, 0, "8029", nullptr);
        // The spaces around the name check that the import trims it.
        worksheet_write_string(sheet, 2, 1, "  Минск МТС  ", nullptr);
        worksheet_write_string(sheet, 2, 2, "Мобильные", nullptr);
        worksheet_write_string(sheet, 2, 3, "моб.", nullptr);
        // Row 3 is left out on purpose. The sheet still counts five rows, 0 to 4, and the import
        // has to pass over the empty one.
        worksheet_write_number(sheet, 4, 0, 7495, nullptr);
        worksheet_write_string(sheet, 4, 1,
                               "Москва, очень длинное название города, которое длиннее шестидесяти знаков",
                               nullptr);
        worksheet_write_string(sheet, 4, 2, "Мир", nullptr);
    }
    // Without this the first sheet would stay the active one.
    worksheet_activate(sheet);
    // The file is written only on closing, so an error in any earlier step may show up here.
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

// One form of the workbook. make returns the path to read, and either writes the file into the
// given folder or points to a stored one.
struct WorkbookCase {
    const char* name;
    std::function<std::string(const test::TempDir&)> make;
};

// Lets GoogleTest print a case by its name in messages instead of as raw bytes.
void PrintTo(const WorkbookCase& c, std::ostream* os) {
    *os << c.name;
}

class DirectionsWorkbook : public testing::TestWithParam<WorkbookCase> {
protected:
    test::TempDir m_dir;
};

TEST_P(DirectionsWorkbook, ActiveSheetReadsAndImportsItsDirections) {
    const client::WorkbookSheet sheet =
        client::readActiveSheet(QString::fromStdString(GetParam().make(m_dir)));
    ASSERT_EQ(sheet.rows, 5);
    ASSERT_EQ(sheet.columns, 4);
    EXPECT_EQ(client::sheetHeaders(sheet), (QStringList{QStringLiteral("Код"), QStringLiteral("Направление"),
                                                        QStringLiteral("План"), QStringLiteral("Признак")}));
    EXPECT_EQ(sheet.cell(1, 0), QStringLiteral("375"));
    EXPECT_EQ(sheet.cell(2, 0), QStringLiteral("8029"));
    EXPECT_EQ(sheet.cell(2, 3), QStringLiteral("моб."));
    EXPECT_TRUE(sheet.cell(3, 1).isEmpty());

    test::SchemaDatabase database;
    // Zero-based positions of the code, name, plan and attribute columns in the sheet.
    client::TariffColumns columns{0, 1, 2, 3};
    client::importReference(database.tx(), client::ReferenceRegister::Tariff,
                            client::tariffSheetParameters(sheet, columns, "book"));
    // The plan's name comes through the join, so a row whose plan was not created or linked would
    // be missing from the result.
    const std::vector<db::Row> rows =
        database.rows("select t.code, t.name, p.name, t.mobil_phone, t.color_font, t.color_background, "
                      "t.name2 from tariff t "
                      "join price p on p.id_price = t.id_price order by t.code");
    ASSERT_EQ(rows.size(), 3u); // the blank row is passed over
    EXPECT_EQ(rows[0].asString(0), "375");
    EXPECT_EQ(rows[0].asString(1), cp("Беларусь"));
    EXPECT_EQ(rows[0].asString(2), cp("Мир"));
    EXPECT_EQ(rows[0].asInt(3), 0);
    EXPECT_EQ(rows[0].asInt(4), 16711680);
    EXPECT_EQ(rows[0].asInt(5), 0);
    EXPECT_TRUE(rows[0].isNull(6)); // an empty attribute cell
    EXPECT_EQ(rows[1].asString(0), "7495");
    // Counted after conversion to QString, because a Cyrillic letter takes two bytes in UTF-8 and
    // the limit is 60 characters.
    EXPECT_EQ(QString::fromStdString(cnst::cp1251ToUtf8(rows[1].asString(1))).size(), 60);
    EXPECT_EQ(rows[2].asString(1), cp("Минск МТС"));
    EXPECT_EQ(rows[2].asString(6), cp("моб."));

    // Without the attribute column NAME2 goes as NULL.
    database.exec("delete from tariff");
    // -1 stands for a column the sheet does not have. The first import left NAME2 empty in two
    // rows; now the row with "моб." has none either, which makes three.
    client::importReference(database.tx(), client::ReferenceRegister::Tariff,
                            client::tariffSheetParameters(sheet, {0, 1, 2, -1}, "book"));
    EXPECT_EQ(database.count("select count(*) from tariff where name2 is null"), 3);
}

// The last argument turns the case name into part of the test name, where GoogleTest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, DirectionsWorkbook,
    testing::Values(
        WorkbookCase{"xls", [](const test::TempDir&) { return (kData / "directions.xls").string(); }},
        WorkbookCase{"ods", [](const test::TempDir&) { return (kData / "directions.ods").string(); }},
        WorkbookCase{"xlsx_shared_strings",
                     [](const test::TempDir& dir) { return writeXlsx(dir, "shared.xlsx", false); }},
        WorkbookCase{"xlsx_inline_strings",
                     [](const test::TempDir& dir) { return writeXlsx(dir, "inline.xlsx", true); }}),
    [](const testing::TestParamInfo<WorkbookCase>& info) { return std::string(info.param.name); });

TEST(WorkbookReader, AHeaderRowAloneIsOneRow) {
    const test::TempDir dir;
    const client::WorkbookSheet sheet =
        client::readActiveSheet(QString::fromStdString(writeXlsx(dir, "header.xlsx", false, true)));
    EXPECT_EQ(sheet.rows, 1);
    // The header is not data, so there is nothing to import, and that is no error.
    EXPECT_TRUE(client::tariffSheetParameters(sheet, {0, 1, 2, 3}, "header").empty());
}

TEST(WorkbookReader, NumbersAreWrittenPlainly) {
    const test::TempDir dir;
    const std::string path = dir.file("numbers.xlsx");
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const double numbers[] = {375, -12, 0.5, 1234567890123456.0, 2.5e15};
    for (lxw_row_t r = 0; r < std::size(numbers); ++r)
        worksheet_write_number(sheet, r, 0, numbers[r], nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const client::WorkbookSheet read = client::readActiveSheet(QString::fromStdString(path));
    // Numbers keep at most 15 significant digits. 1234567890123456 has 16, so it is rounded to
    // 1.23456789012346 and written with an exponent; 2.5e15 also has 16 digits before the point
    // and gets one too.
    const char* const expected[] = {"375", "-12", "0.5", "1.23456789012346e+15", "2.5e+15"};
    ASSERT_EQ(read.rows, static_cast<int>(std::size(expected)));
    for (int r = 0; r < read.rows; ++r)
        EXPECT_EQ(read.cell(r, 0), QString::fromLatin1(expected[r])) << r;
}

TEST(WorkbookReader, ARowWithoutANumberNamesTheRow) {
    client::WorkbookSheet sheet;
    sheet.rows = 3;
    sheet.columns = 3;
    // The last row has a name and a plan but no code. Unlike a wholly blank row it is not passed
    // over but refused.
    sheet.cells = {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                   {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("p")},
                   {QString(), QStringLiteral("y"), QStringLiteral("p")}};
    try {
        client::tariffSheetParameters(sheet, {0, 1, 2, -1}, "book.xlsx");
        FAIL() << "no refusal";
    } catch (const client::ReferenceFileError& error) {
        // Rows are counted from 1 with the header included, as a spreadsheet shows them, so index
        // 2 is row 3.
        EXPECT_EQ(error.line(), 3);
        EXPECT_NE(std::string(error.what()).find("book.xlsx, row 3"), std::string::npos) << error.what();
    }
}

TEST(WorkbookReader, DamagedOrProtectedWorkbooksAreRefusedClearly) {
    const test::TempDir dir;
    const std::string good = writeXlsx(dir, "good.xlsx", false);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // says is a piece of text that the error message must contain.
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // The active sheet's packed data garbled (its local header comes first in the file).
    std::string flipped = bytes;
    // The name is 24 characters long, so 40 bytes on from its start is 16 bytes past its end,
    // inside the packed data.
    const std::size_t sheetData = flipped.find("xl/worksheets/sheet2.xml") + 40;
    // The name occurs again in the zip directory at the end of the file; a position in the first
    // half shows that the local header was found.
    ASSERT_LT(sheetData, flipped.size() / 2);
    // XOR with a non-zero value changes each of these 40 bytes, while the length and the zip
    // directory stay as they were.
    for (std::size_t i = sheetData; i < sheetData + 40; ++i)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    std::string xls;
    {
        std::ifstream in(kData / "directions.xls", std::ios::binary);
        xls.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The .xls bytes under an .xlsx name take the part of a protected workbook: an encrypted .xlsx
    // is likewise an OLE compound file and not a zip archive. Half of a zip file has lost the
    // directory at its end.
    const Case cases[] = {
        {"cut_short.xlsx", bytes.substr(0, bytes.size() / 2), "damaged"},
        {"flipped.xlsx", flipped, "damaged"},
        {"text.xlsx", "CODE;NAME\r\n1;A\r\n", "no workbook"},
        {"empty.ods", "", "no workbook"},
        {"protected.xlsx", xls, "password-protected"},
        {"cut_short.xls", xls.substr(0, 1500), "cannot be read"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the reader opens the file.
        std::ofstream(path, std::ios::binary) << c.bytes;
        try {
            client::readActiveSheet(QString::fromStdString(path));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << " was read";
        } catch (const client::WorkbookError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

} // namespace
