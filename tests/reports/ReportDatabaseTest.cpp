// Reports over a small real database: the filter's variables as query parameters, the shipped
// templates over the log, and a failing template query translated like every database error.

#include "client/core/CallLogData.h"
#include "client/core/CallLogFilter.h"
#include "client/core/CallLogService.h"
#include "client/reports/CommandLineReport.h"
#include "client/reports/LogReportData.h"
#include "client/reports/ReportFolder.h"
#include "tests/client/ClientTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace ats::reports;
using ats::db::Date;
using ats::db::Time;

// Runs report templates against a small database whose rows are known, so that counts, durations
// and group totals can be worked out by hand. SetUp stores lines, a tariff and four calls, three
// of them in March. run() hands the filter to the template in two ways: as variables and query
// parameters through reportInputs, and as the grid's own log attached under the name
// frxDBDataset1. The PreparedReport that comes back is reduced by texts() to one string per band,
// which the tests compare. Templates with a query of their own skip run() and call prepareReport
// directly.
class ReportDatabase : public ats::test::ClientFixture, public testing::Test {
protected:
    // Leaves the commit to the caller, so that SetUp can store its calls in one transaction.
    void storeCall(Date date, Time time, const char* ext, const char* co, const char* number, Time duration) {
        database().exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", date, time,
                        ext, co, number, duration, std::nullopt, "", std::nullopt, 0, 0, 1);
    }

    void SetUp() override {
        database().exec(
            "insert into co_line (id_co_line, co, name, operator) values (100, '1', 'L1', 'OpA')");
        database().exec(
            "insert into ext_line (id_ext_line, ext, name, department) values (200, '101', 'Ann', 'Sales')");
        database().exec("insert into ext_line (id_ext_line, ext, name, department) values (201, '102', "
                        "'Bob', 'Support')");
        database().exec("insert into price (id_price, name) values (10, 'Main')");
        database().exec("insert into tariff (code, name, id_price) values ('8', 'Intercity', 10)");
        // The price covers days 1 to 7 and practically the whole clock, so the calls stored below
        // have a price to be costed with whatever their weekday and hour.
        database().exec("insert into price_item (id_price, day_begin, day_end, time_begin, time_end, price, "
                        "type_tariffication) values (10, 1, 7, '00:00', '23:59:59', 2, 0)");
        // The durations are chosen to give distinct totals: 2:05 + 1:30 = 3:35 for extension 101,
        // 1:00 for 102, and 4:35 for all of March.
        storeCall({2024, 3, 7}, {10, 0, 0}, "101", "1", "84951234567", {0, 2, 5});
        storeCall({2024, 3, 8}, {11, 0, 0}, "101", "1", "88120000000", {0, 1, 30});
        storeCall({2024, 3, 9}, {12, 0, 0}, "102", "1", "84950000000", {0, 1, 0});
        storeCall({2024, 2, 1}, {10, 0, 0}, "101", "1", "84959999999", {0, 1, 0}); // outside March
        database().commit();
    }

    // Sets only the dates; the other fields keep their defaults, which let all the March calls
    // through.
    LogFilter march() const {
        LogFilter f;
        f.dateBegin = QDate(2024, 3, 1);
        f.dateEnd = QDate(2024, 3, 31);
        return f;
    }

    PreparedReport run(const QString& templatePath, const LogFilter& filter) {
        ats::client::DataModule& module = connected();
        ReportInputs inputs = reportInputs(module, filter);
        // The log as the main window's grid reads it.
        ats::client::CallLogFilter grid;
        // Only the period, the direction and the number mask go over to the grid. A filter on,
        // say, the department reaches queries inside a template but not this dataset.
        grid.dateBegin = filter.dateBegin;
        grid.dateEnd = filter.dateEnd;
        // The two filter types number the direction one apart: a report value of -1 becomes 0 for
        // the grid.
        grid.callType = filter.flagDirection + 1;
        const auto data = ats::client::CallLogService::fetch(
            module.trRead(), ats::client::selectLogParams(grid, filter.maskTelNumber));
        // callLogDataset takes the list of rows to include. Here it is 0, 1, 2 and so on up to the
        // row count, so the report gets every fetched row in the order of the fetch.
        std::vector<int> rows(static_cast<std::size_t>(data->rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        // The name has to match the one that the templates give as their Dataset, otherwise the
        // engine finds no data for the band.
        inputs.setDataset(QStringLiteral("frxDBDataset1"),
                          std::make_shared<const ReportDataset>(callLogDataset(*data, rows)));
        return prepareReport(std::make_shared<const ReportTemplate>(loadTemplate(templatePath)), inputs);
    }

    // Goes through the pages in order and joins the cells of each matching band with "|", so page
    // breaks leave no trace in the result.
    static std::vector<QString> texts(const PreparedReport& report, BandType type) {
        std::vector<QString> out;
        for (const ReportPage& page : report.pages)
            for (const PlacedBand& b : page.bands)
                if (b.band->type == type)
                    out.push_back(QStringList(b.texts.begin(), b.texts.end()).join(u'|'));
        return out;
    }
};

TEST_F(ReportDatabase, FilterVariablesBindTheLogQueryOfATemplate) {
    const char* text = R"([Query Calls]
select DIAL_NUMBER from sp_select_log(:DATEBEGIN, :DATEEND, :TIMEBEGIN, :TIMEEND, :ID_EXT_LINE, :DEPARTMENT,
  :ID_CO_LINE, :OPERATOR, :MASKTELNUMBER, :FLAG_DIRECTION, :FLAG_TRANSFER, :FLAG_ANSWER, :ACC_CODES, :ID_TARPLAN)
order by DIAL_NUMBER
[Band MasterData]
Dataset = Calls
Text x=0 w=50 : [DIAL_NUMBER]
)";
    ats::client::DataModule& module = connected();
    const auto layout = std::make_shared<const ReportTemplate>(parseTemplate(QString::fromUtf8(text)));
    // The layout is parsed once and shared, while the inputs are built anew for each filter, so a
    // difference in the result comes from the bound parameters alone.
    const auto numbers = [&](const LogFilter& filter) {
        return texts(prepareReport(layout, reportInputs(module, filter)), BandType::MasterData);
    };
    // Every filter at "all": the three March calls.
    EXPECT_EQ(numbers(march()),
              (std::vector<QString>{QStringLiteral("84950000000"), QStringLiteral("84951234567"),
                                    QStringLiteral("88120000000")}));
    LogFilter bob = march();
    // 201 is the id that SetUp gave to extension 102, which made one call in March.
    bob.idExtLine = QStringLiteral("201");
    EXPECT_EQ(numbers(bob), (std::vector<QString>{QStringLiteral("84950000000")}));
    LogFilter mornings = march();
    // The time limits apply to each day and not just to the ends of the period: the call at 10:00
    // on 7 March stays, while those at 11:00 and 12:00 on later days drop out.
    mornings.timeEnd = QTime(10, 30);
    EXPECT_EQ(numbers(mornings), (std::vector<QString>{QStringLiteral("84951234567")}));
    LogFilter sales = march();
    sales.extDepartment = QStringLiteral("Sales");
    EXPECT_EQ(numbers(sales).size(), 2U);
}

TEST_F(ReportDatabase, PrintTemplateListsThePeriodWithTotals) {
    const PreparedReport report = run(printTemplatePath(QStringLiteral(ATS_REPORT_FOLDER)), march());
    const auto rows = texts(report, BandType::MasterData);
    ASSERT_EQ(rows.size(), 3U);
    // The comparison stops before the cost column, because the costs are the database's own result
    // and are checked through their sum.
    EXPECT_TRUE(rows[0].startsWith(
        QStringLiteral("07.03.2024|10:00:00|101 Ann|1 L1|84951234567|Intercity|00:02:05|")))
        << rows[0].toStdString();
    // The cost total is the sum of the costs the database gave.
    double cost = 0;
    // Asks the same procedure directly for the same period, with the other filters at their "all"
    // values, so the expected total doesn't repeat the pricing rules here.
    for (const auto& row :
         database().rows("select summa from sp_select_log ('2024-03-01', '2024-03-31', '00:00', "
                         "'23:59:59', '-1', '-1', '-1', '-1', '', -1, -1, -1, '-1', '-1')"))
        cost += row.asDouble(0);
    // Without this, costs that were all zero would make the comparison of totals pass while
    // proving nothing.
    EXPECT_GT(cost, 0);
    const auto summary = texts(report, BandType::Summary);
    ASSERT_EQ(summary.size(), 1U);
    // Totals write the hour without padding, 0:04:35, whereas a single call's duration appears as
    // 00:02:05.
    EXPECT_TRUE(summary[0].startsWith(QStringLiteral("Итого звонков: 3|Всего:|0:04:35|")))
        << summary[0].toStdString();
    EXPECT_TRUE(summary[0].endsWith(QString::number(cost, 'f', 2))) << summary[0].toStdString();
    EXPECT_TRUE(texts(report, BandType::ReportTitle)[0].contains(QStringLiteral("00:00 по")));
}

TEST_F(ReportDatabase, GroupedTemplateTotalsEachExtension) {
    const PreparedReport report = run(QStringLiteral(ATS_REPORT_FOLDER) +
                                          QStringLiteral("/miReports/По абонентам/Звонки по абонентам.rpt"),
                                      march());
    EXPECT_EQ(texts(report, BandType::GroupHeader),
              (std::vector<QString>{QStringLiteral("101 Ann (Sales)"), QStringLiteral("102 Bob (Support)")}));
    const auto footers = texts(report, BandType::GroupFooter);
    ASSERT_EQ(footers.size(), 2U);
    // Extension 101 has the calls of 2:05 and 1:30, which makes 3:35; its February call lies
    // outside the period and must not be counted.
    EXPECT_TRUE(footers[0].startsWith(QStringLiteral("Итого по 101: 2 звонков|0:03:35|")))
        << footers[0].toStdString();
    EXPECT_TRUE(footers[1].startsWith(QStringLiteral("Итого по 102: 1 звонков|0:01:00|")))
        << footers[1].toStdString();
}

TEST_F(ReportDatabase, EveryShippedMenuTemplateRunsOverTheDatabase) {
    for (const QString& file : {QStringLiteral("По отделам/Итоги по отделам.rpt"),
                                QStringLiteral("По абонентам/Итоги по абонентам.rpt"),
                                QStringLiteral("По внешним линиям/Итоги по внешним линиям.rpt"),
                                QStringLiteral("По направлениям/Итоги по направлениям.rpt"),
                                QStringLiteral("Самые дорогие/Десять самых дорогих звонков.rpt"),
                                QStringLiteral("Звонки за период (текст).txr")}) {
        SCOPED_TRACE(file.toStdString());
        // The template of the ten dearest calls gives the same total as the others, because three
        // calls are fewer than its ten.
        const PreparedReport report = run(QStringLiteral(ATS_REPORT_FOLDER "/miReports/") + file, march());
        const auto summary = texts(report, BandType::Summary);
        ASSERT_EQ(summary.size(), 1U);
        EXPECT_TRUE(summary[0].contains(QStringLiteral("0:04:35"))) << summary[0].toStdString();
    }
}

TEST_F(ReportDatabase, AFailingTemplateQueryGivesTheTranslatedError) {
    const char* text = "[Query Q]\nselect no_such_column from co_line\n[Band MasterData]\nDataset = Q\n";
    ats::client::DataModule& module = connected();
    // Parsing doesn't look at the SQL, so the unknown column goes unnoticed until prepareReport
    // runs the query inside guarded().
    const auto layout = std::make_shared<const ReportTemplate>(parseTemplate(QString::fromUtf8(text)));
    const bool done = module.guarded([&] { prepareReport(layout, reportInputs(module, march())); });
    EXPECT_FALSE(done);
    // guarded() turns the exception into a message box and returns false. The size is asserted
    // first because the next line reads the first box.
    ASSERT_EQ(ui.boxes.size(), 1U);
    EXPECT_FALSE(ui.boxes[0].text.isEmpty());
}

} // namespace
