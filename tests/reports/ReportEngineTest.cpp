// Laying reports out: bands in their order, groups with their totals, page breaks with the page
// furniture, the page count, and the faults a template meets only when it runs.

#include "client/reports/ReportEngine.h"

#include <gtest/gtest.h>

#include <QTime>

namespace {

using namespace ats::reports;

// Five calls of three extensions, in no particular order.
std::shared_ptr<const ReportDataset> calls() {
    // The rows are out of order on purpose, so that sorting and grouping have work to do. The last
    // cost is an empty QVariant, which separates functions that count rows from those that use
    // only filled values.
    auto d =
        std::make_shared<ReportDataset>(QStringList{QStringLiteral("EXT"), QStringLiteral("DIAL_NUMBER"),
                                                    QStringLiteral("DURATION"), QStringLiteral("SUMMA")});
    d->rows = {
        {QStringLiteral("102"), QStringLiteral("111"), QTime(0, 1, 0), 1.5},
        {QStringLiteral("101"), QStringLiteral("222"), QTime(0, 0, 30), 2.25},
        {QStringLiteral("103"), QStringLiteral("333"), QTime(1, 0, 0), 10.0},
        {QStringLiteral("101"), QStringLiteral("444"), QTime(0, 2, 0), 0.25},
        {QStringLiteral("102"), QStringLiteral("555"), QTime(0, 0, 15), QVariant()},
    };
    return d;
}

// Parses and lays out in one go; a ReportError from either step passes through to the test.
PreparedReport run(const char* text, const ReportInputs& inputs) {
    return prepareReport(std::make_shared<const ReportTemplate>(parseTemplate(QString::fromUtf8(text))),
                         inputs);
}

ReportInputs inputsWithCalls() {
    ReportInputs inputs;
    inputs.setDataset(QStringLiteral("frxDBDataset1"), calls());
    inputs.setVariable(QStringLiteral("DATEBEGINSTR"), QStringLiteral("01.03.2010"));
    return inputs;
}

// Every band's texts joined by "|", one entry per placed band, pages separated by "--".
std::vector<QString> lines(const PreparedReport& report) {
    // The page separator goes in only between pages, so a report of one page has none.
    std::vector<QString> out;
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            out.push_back(QStringLiteral("--"));
        for (const PlacedBand& b : report.pages[p].bands) {
            QStringList texts;
            for (const QString& t : b.texts)
                texts << t;
            out.push_back(texts.join(u'|'));
        }
    }
    return out;
}

// The sort begins with the group key EXT, which brings equal extensions together: the dataset has
// them as 102, 101, 103, 101, 102. The group header prints COUNT() above its rows, so the engine
// has to know a group's total before it places the group's first row.
const char* const kGrouped = R"([Report]
Page = 100x200
Margins = 0
[Band ReportTitle]
Height = 10
Text x=0 w=100 : From [DATEBEGINSTR]
[Band ColumnHeader]
Height = 5
Text x=0 w=20 : Ext
Text x=20 w=30 : Number
[Band GroupHeader]
Key = EXT
Text x=0 w=100 : Extension [EXT]: [COUNT()] calls
[Band MasterData]
Dataset = frxDBDataset1
Sort = EXT, DIAL_NUMBER
Text x=0 w=20 : [LINE]
Text x=20 w=30 : [DIAL_NUMBER]
Text x=50 w=20 : [SUMMA|0.00]
[Band GroupFooter]
Text x=0 w=100 : [SumSecIntoTimeString(SUM(DURATION))] [SUM(SUMMA)|0.00] [MAX(DIAL_NUMBER)]
[Band Summary]
Text x=0 w=100 : [COUNT()] [SUM(SUMMA)|0.00] [MIN(DURATION)] [AVG(SUMMA)|0.000]
)";

TEST(ReportEngine, GroupsWithTotalsInKeyOrder) {
    // [LINE] counts on through the groups, so extension 102 starts at 3. The first footer adds
    // 0:00:30 and 0:02:00 to 0:02:30. An empty cost prints as an empty cell, not as 0.00.
    const PreparedReport report = run(kGrouped, inputsWithCalls());
    const std::vector<QString> expected = {
        QStringLiteral("From 01.03.2010"),
        QStringLiteral("Ext|Number"),
        QStringLiteral("Extension 101: 2 calls"),
        QStringLiteral("1|222|2.25"),
        QStringLiteral("2|444|0.25"),
        QStringLiteral("0:02:30 2.50 444"),
        QStringLiteral("Extension 102: 2 calls"),
        QStringLiteral("3|111|1.50"),
        QStringLiteral("4|555|"),
        QStringLiteral("0:01:15 1.50 555"),
        QStringLiteral("Extension 103: 1 calls"),
        QStringLiteral("5|333|10.00"),
        QStringLiteral("1:00:00 10.00 333"),
        // COUNT() counts rows; AVG leaves out the empty cost: 14 / 4.
        QStringLiteral("5 14.00 00:00:15 3.500"),
    };
    EXPECT_EQ(lines(report), expected);
    // Guards the indexes below. Band 3 is the first data row, and bit n of its mask stands for
    // cell n: bits 0 and 2 are the line number and the cost, while bit 1, the dialled number,
    // stays text.
    ASSERT_EQ(report.pages.size(), 1U);
    // A cost alone in its cell is a number for the spreadsheets; the line number too.
    EXPECT_EQ(report.pages[0].bands[3].numeric, 0b101U);
}

TEST(ReportEngine, BreaksPagesWithHeadersFootersAndPageCount) {
    const char* text = R"([Report]
Page = 100x40
Margins = 0 5 0 5
[Band PageHeader]
Height = 5
Text x=0 w=100 : head
[Band ColumnHeader]
Height = 5
Text x=0 w=100 : columns
[Band MasterData]
Dataset = frxDBDataset1
Height = 5
Text x=0 w=100 : [DIAL_NUMBER]
[Band Summary]
Height = 5
Text x=0 w=100 : total [COUNT()]
[Band PageFooter]
Height = 5
Text x=0 w=100 : page [PAGE] of [TOTALPAGES]
)";
    // 40 - 5 - 5 margins - 5 footer = 25: header and column header leave room for three rows.
    const PreparedReport report = run(text, inputsWithCalls());
    // The three rows on page 1 use up the 15 units left below the two headers. The other two rows
    // and the summary fill page 2 in the same way. "page 1 of 2" needs the final page count, which
    // is not known while page 1 is being filled.
    const std::vector<QString> expected = {
        QStringLiteral("head"),       QStringLiteral("columns"), QStringLiteral("111"),
        QStringLiteral("222"),        QStringLiteral("333"),     QStringLiteral("page 1 of 2"),
        QStringLiteral("--"),         QStringLiteral("head"),    QStringLiteral("columns"),
        QStringLiteral("444"),        QStringLiteral("555"),     QStringLiteral("total 5"),
        QStringLiteral("page 2 of 2")};
    // The positions checked next follow from the heights: the footer starts at 40 - 5 margin - 5
    // height = 30, and the first row of page 2 at 5 margin + 5 + 5 for the two headers = 15.
    EXPECT_EQ(lines(report), expected);
    // The footer stands at the page's bottom margin.
    EXPECT_DOUBLE_EQ(report.pages[0].bands.back().y, 30);
    EXPECT_DOUBLE_EQ(report.pages[1].bands[2].y, 15);
}

TEST(ReportEngine, LimitAndDescendingSort) {
    // The minus sign sorts from high to low, and the limit is applied after the sort: costs 10.00
    // and 2.25 give 333 and 222, whereas the first two rows as stored would be 111 and 222.
    const char* text = R"([Band MasterData]
Dataset = frxDBDataset1
Sort = -SUMMA
Limit = 2
Text x=0 w=50 : [DIAL_NUMBER]
)";
    EXPECT_EQ(lines(run(text, inputsWithCalls())),
              (std::vector<QString>{QStringLiteral("333"), QStringLiteral("222")}));
}

TEST(ReportEngine, QueriesGetTheirParametersFromTheVariables) {
    const char* text = R"([Query Q]
select x from t where a = :DATEBEGINSTR and b = :TIMEBEGIN
[Band MasterData]
Dataset = Q
Text x=0 w=50 : [X]
)";
    ReportInputs inputs = inputsWithCalls();
    // TIMEBEGIN is given twice with different types, 0.5 as a variable and a QTime as a parameter.
    // The query has to receive the QTime; DATEBEGINSTR exists only as a variable, so its variable
    // is bound.
    inputs.setVariable(QStringLiteral("TIMEBEGIN"), 0.5);
    inputs.parameters.insert(QStringLiteral("TIMEBEGIN"), QTime(12, 0));
    std::vector<QVariant> seen;
    // Stands in for the database: each :NAME has become a "?", and the values arrive in the order
    // of the placeholders.
    inputs.runQuery = [&](const QString& sql, const std::vector<QVariant>& parameters) {
        EXPECT_EQ(sql, QStringLiteral("select x from t where a = ? and b = ?"));
        seen = parameters;
        ReportDataset d({QStringLiteral("X")});
        d.rows = {{QStringLiteral("one")}};
        return d;
    };
    EXPECT_EQ(lines(run(text, inputs)), (std::vector<QString>{QStringLiteral("one")}));
    EXPECT_EQ(seen, (std::vector<QVariant>{QStringLiteral("01.03.2010"), QTime(12, 0)}));
}

TEST(ReportEngine, FaultsNameTheTemplateLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"[Band MasterData]\nDataset = frxDBDataset1\nText x=0 w=5 : [NOSUCHFIELD]\n",
         "line 3: unknown name NOSUCHFIELD"},
        {"[Band MasterData]\nDataset = Nowhere\n", "line 1: there is no dataset Nowhere"},
        {"[Band MasterData]\nDataset = frxDBDataset1\nSort = NOPE\n",
         "line 1: the dataset frxDBDataset1 has no field NOPE"},
        {"\n[Query Q]\nselect :NOPE from rdb$database\n[Band MasterData]\nDataset = Q\n",
         "line 2: the query Q uses :NOPE"},
    };
    ReportInputs inputs = inputsWithCalls();
    // This query would succeed with an empty dataset, so the :NOPE case can only fail while its
    // parameters are being collected.
    inputs.runQuery = [](const QString&, const std::vector<QVariant>&) { return ReportDataset(); };
    for (const auto& [text, says] : cases) {
        try {
            run(text, inputs);
            // Reached only when no exception came, which means that the fault went unnoticed.
            ADD_FAILURE() << text;
        } catch (const ReportError& error) {
            EXPECT_TRUE(error.text().startsWith(QString::fromUtf8(says))) << error.what();
        }
    }
}

TEST(ReportEngine, AnEmptyDatasetStillGivesTheReportItsPage) {
    ReportInputs inputs;
    // The dataset has the usual columns but no rows, so the names in the template still resolve.
    inputs.setDataset(QStringLiteral("frxDBDataset1"),
                      std::make_shared<const ReportDataset>(calls()->columns()));
    const PreparedReport report = run(kGrouped, [&] {
        inputs.setVariable(QStringLiteral("DATEBEGINSTR"), QStringLiteral("x"));
        return inputs;
    }());
    ASSERT_EQ(report.pages.size(), 1U);
    // The summary is the last band, as this template has no page footer. COUNT() gives 0 and SUM
    // 0.00, while MIN and AVG have nothing to work on and print as empty text, which leaves the
    // two spaces at the end.
    EXPECT_EQ(lines(report).back(), QStringLiteral("0 0.00  "));
}

} // namespace
