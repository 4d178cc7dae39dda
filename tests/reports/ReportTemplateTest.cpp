// Reading templates: good ones, faults with their line, the expression language and the report
// function.

#include "client/reports/ReportTemplate.h"
#include "client/reports/Expression.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace {

using namespace ats::reports;

// Holds the awkward cases side by side: a colon inside quotes and one inside an SQL comment, a
// parameter in two spellings, a doubled bracket, and texts at the same x in several bands.
const char* const kGood = R"(; a comment
[Report]
Title = Calls
Page = A4
Orientation = Landscape
Margins = 5 6 7 8
Font = DejaVu Sans, 9

[Query Lines]
select co, name from co_line
where id_co_line = :ID_CO_LINE and name <> ':NOT_A_PARAMETER' -- :neither
  and co = :id_co_line

[Band ColumnHeader]
Height = 6
Text x=0 w=30 bold border fill=#dddddd align=center : Line
Text x=30 w=50 : Name [[sic]

[Band GroupHeader]
Key = CO
Text x=0 w=80 : Group [CO]

[Band MasterData]
Dataset = Lines
Sort = CO, -NAME
Limit = 3
Text x=0 w=30 : [CO]
Text x=30 w=50 align=right : [SUMMA|%8.2f] / [NAME]

[Band GroupFooter]
Text x=30 w=50 : [SUM(SUMMA)|0.00]
)";

TEST(ReportTemplate, ReadsSettingsBandsItemsAndQueries) {
    const ReportTemplate t = parseTemplate(QString::fromUtf8(kGood));
    EXPECT_EQ(t.title, QStringLiteral("Calls"));
    // Landscape swaps the sides of A4, so the width is the longer one.
    EXPECT_DOUBLE_EQ(t.pageWidth, 297); // landscape A4
    EXPECT_DOUBLE_EQ(t.pageHeight, 210);
    // Of the four margins the first is the left one and the last the bottom one.
    EXPECT_DOUBLE_EQ(t.marginLeft, 5);
    EXPECT_DOUBLE_EQ(t.marginBottom, 8);
    EXPECT_EQ(t.fontFamily, QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(t.fontSize, 9);

    // :ID_CO_LINE and :id_co_line are one parameter used twice. The list still has two entries,
    // one per "?", because the marks are filled by position, and both are in upper case.
    ASSERT_EQ(t.queries.size(), 1U);
    EXPECT_EQ(t.queries[0].name, QStringLiteral("Lines"));
    // Parameters become "?" in order; quoted text and comments keep their colons.
    EXPECT_EQ(t.queries[0].parameters,
              (QStringList{QStringLiteral("ID_CO_LINE"), QStringLiteral("ID_CO_LINE")}));
    EXPECT_TRUE(t.queries[0].sql.contains(QStringLiteral("id_co_line = ? and name <> ':NOT_A_PARAMETER'")));
    EXPECT_TRUE(t.queries[0].sql.contains(QStringLiteral("co = ?")));

    ASSERT_EQ(t.bands.size(), 4U);
    const Band& header = t.bands[0];
    EXPECT_EQ(header.type, BandType::ColumnHeader);
    EXPECT_DOUBLE_EQ(header.height, 6);
    // The size is asserted first because the lines below index into the items. The other size
    // checks in this test do the same.
    ASSERT_EQ(header.items.size(), 2U);
    EXPECT_TRUE(header.items[0].bold);
    // A bare "border" means all four sides: top, bottom, left and right.
    EXPECT_EQ(header.items[0].borders, QStringLiteral("tblr"));
    EXPECT_EQ(header.items[0].fill, QColor(0xdd, 0xdd, 0xdd));
    EXPECT_EQ(header.items[0].align, Qt::AlignHCenter);
    ASSERT_EQ(header.items[1].parts.size(), 1U);
    // "[[" stands for one literal bracket, and a closing bracket outside an expression is plain
    // text. So the item is a single literal part.
    EXPECT_EQ(header.items[1].parts[0].literal, QStringLiteral("Name [sic]"));

    const Band& master = t.bands[2];
    EXPECT_EQ(master.dataset, QStringLiteral("Lines"));
    // The minus stays part of the stored name, so whoever sorts has to take it off.
    EXPECT_EQ(master.sort, (QStringList{QStringLiteral("CO"), QStringLiteral("-NAME")}));
    EXPECT_EQ(master.limit, 3);
    // "[SUMMA|%8.2f] / [NAME]" splits into an expression with a format, the literal between, and a
    // second expression.
    ASSERT_EQ(master.items[1].parts.size(), 3U);
    EXPECT_EQ(master.items[1].parts[0].format, QStringLiteral("%8.2f"));
    EXPECT_EQ(master.items[1].parts[1].literal, QStringLiteral(" / "));
    EXPECT_TRUE(t.bands[1].key != nullptr);
    // Cells are numbered by their position across the page: x=0 and x=30.
    EXPECT_EQ(t.columnCount, 2);
    // Columns count from 0, so the text at x=30 is in column 1. Equal positions in different bands
    // share a column, which is why seven texts make two columns.
    EXPECT_EQ(master.items[1].column, 1);
}

// One faulty template: the 1-based line the error must give and a piece of the message it must
// contain. The name becomes part of the test's name, so it may hold letters, digits and
// underscores only.
struct BadCase {
    const char* name;
    const char* text;
    int line;
    const char* says;
};

class BadTemplate : public testing::TestWithParam<BadCase> {};

// Parsing must throw a TemplateError. An exception of another type is not caught here and fails
// the case as well.
TEST_P(BadTemplate, NamesTheLine) {
    const BadCase& c = GetParam();
    try {
        parseTemplate(QString::fromUtf8(c.text));
        FAIL() << "parsed";
    } catch (const TemplateError& error) {
        EXPECT_EQ(error.line(), c.line) << error.what();
        EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.says))) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTemplate,
    testing::Values(
        BadCase{"text_before_section", "Title = x\n", 1, "before the first section"},
        BadCase{"unknown_band", "[Report]\n[Band Middle]\n", 2, "unknown band"},
        BadCase{"unknown_setting", "[Report]\nColour = red\n", 2, "unknown report setting"},
        BadCase{"bad_page", "[Report]\nPage = B7\n", 2, "Page is"},
        BadCase{"item_without_colon", "[Band MasterData]\nDataset = d\nText x=0 w=10 hello\n", 3, "\":\""},
        BadCase{"item_without_width", "[Band MasterData]\nDataset = d\nText x=0 : hello\n", 3, "w="},
        BadCase{"unclosed_bracket", "[Band MasterData]\nDataset = d\n\nText x=0 w=5 : [EXT\n", 4, "without"},
        BadCase{"bad_expression", "[Band MasterData]\nDataset = d\nText x=0 w=5 : [EXT +]\n", 3,
                "ends too early"},
        BadCase{"unknown_function", "[Band MasterData]\nDataset = d\nText x=0 w=5 : [FOO(1)]\n", 3,
                "unknown function FOO"},
        BadCase{"string_format", "[Band MasterData]\nDataset = d\nText x=0 w=5 : [EXT|%s]\n", 3,
                "not a number format"},
        BadCase{"bad_colour", "[Band MasterData]\nDataset = d\nText x=0 w=5 fill=pinkish : x\n", 3, "colour"},
        BadCase{"no_master", "[Report]\nTitle = x\n[Band Summary]\n", 3, "no MasterData"},
        BadCase{"master_without_dataset", "[Band MasterData]\nHeight = 5\n", 1, "Dataset"},
        BadCase{"group_without_key", "[Band GroupHeader]\n[Band MasterData]\nDataset = d\n", 1, "Key"},
        BadCase{"second_summary", "[Band MasterData]\nDataset = d\n[Band Summary]\n[Band Summary]\n", 4,
                "second"},
        BadCase{"empty_query", "[Query Q]\n\n[Band MasterData]\nDataset = Q\n", 1, "no SQL"},
        BadCase{"band_higher_than_page", "[Band MasterData]\nDataset = d\nHeight = 400\n", 1, "higher"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(ReportFunctions, SumSecIntoTimeString) {
    // Hours are not wrapped into days: 90061 = 25 * 3600 + 61 gives 25:01:01, and 360000 takes a
    // third digit. 59.5 rounds to 60 and has to carry into the minutes.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00:00"},    {59.5, "0:01:00"},   {58.5, "0:00:58"}, // halves go to the even second
        {3725, "1:02:05"}, {90061, "25:01:01"}, {359999, "99:59:59"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(SumSecIntoTimeString(seconds), QString::fromLatin1(text)) << seconds;
}

// Gives the expressions two names with the same length in two types: 125 seconds as a number and
// 0:02:05 as a time. Any other name throws, as the last check of the test below needs.
class ConstantScope final : public EvalScope {
public:
    QVariant name(const QString&, const QString& name) const override {
        if (name == QLatin1String("SECONDS"))
            return 125;
        if (name == QLatin1String("DURATION"))
            return QTime(0, 2, 5);
        throw ExpressionError(QStringLiteral("unknown name ") + name);
    }
    // The expressions of these tests use no aggregates, so an empty value will do.
    QVariant aggregate(Aggregate, const Expression*) const override { return {}; }
};

TEST(ReportFunctions, ExpressionsAndFormats) {
    const ConstantScope scope;
    // Runs the whole path: parse the text, evaluate it in the scope, format the result. Without a
    // format the value's type decides how it looks.
    const auto text = [&](const char* expression, const QString& format = {}) {
        return formatValue(parseExpression(QString::fromUtf8(expression))->eval(scope), format);
    };
    EXPECT_EQ(text("SumSecIntoTimeString(SECONDS * 2)"), QStringLiteral("0:04:10"));
    EXPECT_EQ(text("sumsecintotimestring(DURATION)"), QStringLiteral("0:02:05")); // a time counts its seconds
    // A doubled quote inside a string stands for one, and "+" joins texts.
    EXPECT_EQ(text("'a''b' + 'c'"), QStringLiteral("a'bc"));
    EXPECT_EQ(text("IIF(SECONDS > 100, 'long', 'short')"), QStringLiteral("long"));
    // 9 - 2.5 = 6.5: multiplication and division bind tighter, and 10 / 4 is not cut to a whole
    // number. A fraction without a format gets two decimals.
    EXPECT_EQ(text("(1 + 2) * 3 - 10 / 4"), QStringLiteral("6.50"));
    // 125 / 60 = 2.083, shown with one decimal.
    EXPECT_EQ(text("SECONDS / 60", QStringLiteral("0.0")), QStringLiteral("2.1"));
    // "125.00" already fills the width of six, so no blanks are put in front.
    EXPECT_EQ(text("SECONDS", QStringLiteral("%6.2f")), QStringLiteral("125.00"));
    EXPECT_EQ(text("SECONDS", QStringLiteral("%d")), QStringLiteral("125"));
    EXPECT_EQ(formatValue(QDate(2010, 3, 5)), QStringLiteral("05.03.2010"));
    EXPECT_EQ(formatValue(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    // The exception thrown by the scope has to come through eval unchanged.
    EXPECT_THROW(text("NOBODY"), ExpressionError);
}

} // namespace
