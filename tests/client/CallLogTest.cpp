// The call log below the window: filter values and parameters, texts, sorting and the extra
// filter over fetched rows, and the query, edit and deletion against a real database.

#include "client/core/CallLogFilter.h"
#include "client/core/CallLogModel.h"
#include "client/core/CallLogProxyModel.h"
#include "client/core/CallLogService.h"
#include "tests/client/ClientTestSupport.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

using namespace ats;
using client::CallField;
using client::CallLogData;
using client::CallRow;

// The typed wildcards become those of SQL LIKE: * turns into % and ? into _, so *1?2* gives %1_2%.
// Quotes pass through unescaped, because the mask later reaches the query as a bound value.
TEST(CallLogFilter, MaskConversion) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    for (const Case& c : {Case{"044*", "044%"}, Case{"0?4", "0_4"}, Case{"", ""}, Case{"*1?2*", "%1_2%"},
                          Case{"8'; drop table log; --", "8'; drop table log; --"}}) {
        EXPECT_EQ(client::convertMask(QString::fromUtf8(c.typed)), QString::fromUtf8(c.sent)) << c.typed;
    }
}

TEST(CallLogFilter, AllValuesAndCallTypeBecomeParameters) {
    client::CallLogFilter filter;
    filter.dateBegin = QDate(2024, 3, 1);
    filter.dateEnd = QDate(2024, 3, 31);
    client::SelectLogParams params = client::selectLogParams(filter, QString());
    EXPECT_EQ(params.dateBegin, (db::Date{2024, 3, 1}));
    EXPECT_EQ(params.dateEnd, (db::Date{2024, 3, 31}));
    EXPECT_EQ(params.timeBegin, (db::Time{0, 0, 0, 0}));
    EXPECT_EQ(params.timeEnd, (db::Time{23, 59, 59, 0}));
    for (const std::string* all : {&params.idExtLine, &params.extDepartment, &params.idCoLine,
                                   &params.coOperator, &params.accCodes, &params.idTarPlan})
        EXPECT_EQ(*all, "-1");
    EXPECT_EQ(params.maskTelNumber, "");
    EXPECT_EQ(params.flagDirection, -1);
    EXPECT_EQ(params.flagTransfer, -1);
    EXPECT_EQ(params.flagAnswer, -1);

    // Call type 2 is sent as direction flag 1, the code that directionText shows as Входящий; the
    // two numberings are not the same.
    filter.callType = 2; // "Входящие"
    filter.chooseName(QStringLiteral("200"));
    filter.mask = QStringLiteral("8495*"); // typed after the last run: not sent
    // The mask comes from the second argument, already converted, so 84% arrives although
    // filter.mask holds 8495*.
    params = client::selectLogParams(filter, QStringLiteral("84%"));
    EXPECT_EQ(params.flagDirection, 1);
    EXPECT_EQ(params.idExtLine, "200");
    EXPECT_EQ(params.maskTelNumber, "84%");
}

// Name and department exclude each other, and so do line and operator: choosing one sets its
// partner back to -1. Both directions are tried for each pair.
TEST(CallLogFilter, CouplingRules) {
    client::CallLogFilter filter;
    filter.chooseDepartment(QStringLiteral("Sales"));
    filter.chooseName(QStringLiteral("200"));
    EXPECT_EQ(filter.department, QStringLiteral("-1"));
    filter.chooseDepartment(QStringLiteral("Sales"));
    EXPECT_EQ(filter.extLine, QStringLiteral("-1"));
    filter.chooseLine(QStringLiteral("100"));
    filter.chooseOperator(QStringLiteral("OpA"));
    EXPECT_EQ(filter.coLine, QStringLiteral("-1"));
    filter.chooseLine(QStringLiteral("100"));
    EXPECT_EQ(filter.coOperator, QStringLiteral("-1"));

    filter.timeBegin = QTime(8, 0, 0);
    filter.timeEnd = QTime(18, 0, 59);
    // A changed date range discards the typed times and restores the full day.
    filter.setDates(filter.dateBegin, filter.dateEnd.addDays(1));
    EXPECT_EQ(filter.timeBegin, QTime(0, 0, 0));
    EXPECT_EQ(filter.timeEnd, QTime(23, 59, 59));

    // Typed times count as whole minutes: the upper bound 17:30:12 becomes 17:30:59, so calls
    // later in that minute are still covered.
    EXPECT_EQ(client::typedTimeFrom(QTime(9, 15, 42)), QTime(9, 15, 0));
    EXPECT_EQ(client::typedTimeTo(QTime(17, 30, 12)), QTime(17, 30, 59));
}

TEST(CallLogTexts, DirectionText) {
    struct Case {
        std::optional<int> direction, transfer, answer;
        const char* text;
    };
    const client::DirectionTexts texts;
    // An unknown direction (7) or a null one empties the whole text, whatever the other flags say.
    // A null answer counts as unanswered, so 3, 0, null gives Транзитный/Неотвеченный.
    for (const Case& c : {
             Case{1, 1, 0, "Входящий/Переведенный/Неотвеченный"},
             Case{7, 0, 1, ""},
             Case{0, 0, 1, "Исходящий"},
             Case{2, 1, 1, "Внутренний/Переведенный"},
             Case{3, 0, std::nullopt, "Транзитный/Неотвеченный"},
             Case{std::nullopt, 1, 0, ""},
         }) {
        EXPECT_EQ(client::directionText(c.direction, c.transfer, c.answer, texts), QString::fromUtf8(c.text))
            << c.text;
    }
}

// The minutes are passed in, not derived from the seconds: 59:30, 45:00 and 20:45 are rounded up
// one by one to 60, 45 and 21, which makes 126. Hours run on past a day, so 90061 seconds read
// 25:01:01.
TEST(CallLogTexts, Footers) {
    // 0:59:30 + 0:45:00 + 0:20:45
    EXPECT_EQ(client::durationFooter(3570 + 2700 + 1245, 60 + 45 + 21), QStringLiteral("2:05:15 / 126"));
    EXPECT_EQ(client::durationFooter(90061, 1502), QStringLiteral("25:01:01 / 1502"));
    EXPECT_EQ(client::durationFooter(0, 0), QStringLiteral("0:00:00 / 0"));
    // The footer sum is padded on the left to eight characters and has no group separator.
    // formatMoney groups thousands and shows at least two decimals, but keeps a third that is not
    // zero.
    EXPECT_EQ(client::moneyFooter(1234.5), QStringLiteral(" 1234.50"));
    EXPECT_EQ(client::formatMoney(1234567.5), QStringLiteral("1 234 567.50"));
    EXPECT_EQ(client::formatMoney(2.125), QStringLiteral("2.125"));
    EXPECT_EQ(client::formatMoney(-1000), QStringLiteral("-1 000.00"));
}

// Exchange type and right remove columns independently, but a column is listed once: type 5
// already drops ACC_CODE, so losing the right leaves its count at four.
TEST(CallLogTexts, ColumnsRemovedByExchangeTypeAndRight) {
    using client::removedColumns;
    EXPECT_TRUE(removedColumns(62, true).empty());
    EXPECT_TRUE(removedColumns(1, true).empty());
    EXPECT_EQ(removedColumns(5, true), (std::vector<CallField>{CallField::ACC_CODE, CallField::ACC_NAME,
                                                               CallField::CD, CallField::RING_TIME}));
    EXPECT_EQ(removedColumns(47, true).size(), 4U);
    EXPECT_EQ(removedColumns(0, true), std::vector<CallField>{CallField::RING_TIME});
    EXPECT_EQ(removedColumns(62, false), std::vector<CallField>{CallField::ACC_CODE});
    EXPECT_EQ(removedColumns(5, false).size(), 4U);
}

// A log built by hand: name, duration seconds, sum.
struct HandRow {
    int id;
    const char* name;
    int seconds;
    double sum;
    const char* number;
};

std::unique_ptr<CallLogData> handLog(const std::vector<HandRow>& rows) {
    auto data = std::make_unique<CallLogData>();
    for (const HandRow& r : rows) {
        CallRow row = CallLogData::emptyRow();
        data->setInt(row, CallField::ID_LOG, r.id);
        data->setInt(row, CallField::DURATION, r.seconds);
        // Adding 59 before the integer division rounds up to whole minutes: 30 gives 1, 60 stays
        // 1, 90 gives 2.
        data->setInt(row, CallField::DURATION_ROUNDMINUTES, (r.seconds + 59) / 60);
        data->setText(row, CallField::USERNAME, QString::fromUtf8(r.name));
        data->setText(row, CallField::DIAL_NUMBER, QString::fromUtf8(r.number));
        data->setMoney(row, CallField::SUMMA, r.sum);
        data->append(row);
    }
    return data;
}

std::vector<int> idsInOrder(const client::CallLogProxyModel& proxy) {
    std::vector<int> ids;
    for (int row = 0; row < proxy.rowCount(); ++row)
        ids.push_back(proxy.index(row, 0).data(client::CallLogModel::IdRole).toInt());
    return ids;
}

class CallLogSorting : public testing::Test {
protected:
    void SetUp() override {
        // The rows overlap: ann and Ann differ in case alone, durations 30 and 60 occur twice, and
        // 84951 contains 8495. The sums all differ, so each direction of SUMMA has one right
        // order.
        model.setData(handLog({{1, "bob", 60, 2.0, "111"},
                               {2, "Ann", 30, 1.0, "222"},
                               {3, "ann", 90, 3.0, "333"},
                               {4, "Carl", 30, 0.5, "8495"},
                               {5, "Ann", 60, 2.5, "84951"}}));
        proxy.setCallLog(&model);
    }
    int column(CallField field) { return client::gridColumnOf(field); }
    // Declared before the proxy and so destroyed after it; the proxy is given this model's address
    // and must not outlive it.
    client::CallLogModel model;
    client::CallLogProxyModel proxy;
};

TEST_F(CallLogSorting, KeysInMarkingOrder) {
    client::SortMarkers markers;
    // The second argument of click tells whether the column joins the keys (true) or replaces them
    // (false); a repeated click flips the direction. Names sort first, then longer calls, so the
    // Anns come as 3 (90 s), 5 (60 s), 2 (30 s).
    markers.click(column(CallField::USERNAME), false);
    markers.click(column(CallField::DURATION), true);
    markers.click(column(CallField::DURATION), true); // turned to descending
    ASSERT_TRUE(proxy.setSortKeys(markers.keys()));
    // Names ignore letter case; ties keep their earlier order.
    EXPECT_EQ(idsInOrder(proxy), (std::vector<int>{3, 5, 2, 1, 4}));

    markers.click(column(CallField::SUMMA), false); // a plain click: the only key
    ASSERT_EQ(markers.keys().size(), 1U);
    proxy.setSortKeys(markers.keys());
    EXPECT_EQ(idsInOrder(proxy), (std::vector<int>{4, 2, 1, 5, 3}));
    markers.click(column(CallField::SUMMA), false);
    proxy.setSortKeys(markers.keys());
    EXPECT_EQ(idsInOrder(proxy), (std::vector<int>{3, 5, 1, 2, 4}));
}

TEST_F(CallLogSorting, MoreThanSevenKeysLeaveTheOrder) {
    proxy.setSortKeys({{column(CallField::DURATION), Qt::AscendingOrder}});
    const std::vector<int> before = idsInOrder(proxy);
    client::SortMarkers markers;
    for (CallField field : {CallField::SUMMA, CallField::USERNAME, CallField::DATE_LOG, CallField::TIME_LOG,
                            CallField::EXT, CallField::CO, CallField::DIAL_NUMBER, CallField::DEPARTMENT})
        markers.click(column(field), true);
    // The markers take eight keys; the limit is kept by the proxy, which returns false and stays
    // with its previous sorting.
    ASSERT_EQ(markers.keys().size(), 8U);
    EXPECT_FALSE(proxy.setSortKeys(markers.keys()));
    EXPECT_EQ(idsInOrder(proxy), before);
    markers.click(column(CallField::DEPARTMENT), false);
    EXPECT_TRUE(proxy.setSortKeys(markers.keys()));
}

TEST_F(CallLogSorting, ExtraFilterContainsIgnoringCase) {
    // Without sort keys the rows keep the order of the log. Filters on several columns must all
    // match: 849 alone lets calls 4 and 5 through, but call 4 is Carl. An empty text lifts the
    // filter of its own column.
    proxy.setColumnFilter(column(CallField::USERNAME), QStringLiteral("AN"));
    EXPECT_EQ(idsInOrder(proxy), (std::vector<int>{2, 3, 5}));
    proxy.setColumnFilter(column(CallField::DIAL_NUMBER), QStringLiteral("849"));
    EXPECT_EQ(idsInOrder(proxy), (std::vector<int>{5}));
    proxy.setColumnFilter(column(CallField::USERNAME), QString());
    EXPECT_EQ(idsInOrder(proxy), (std::vector<int>{4, 5}));
    // Columns shown as numbers are matched by their text.
    proxy.clearColumnFilters();
    proxy.setColumnFilter(column(CallField::DURATION), QStringLiteral("00:01:00"));
    EXPECT_EQ(idsInOrder(proxy), (std::vector<int>{1, 5}));
    // The footer counts every fetched row, filtered or not.
    const client::CallLogTotals totals = client::callLogTotals(model.callLog());
    EXPECT_EQ(totals.count, 5);
    EXPECT_EQ(totals.seconds, 270);
    EXPECT_EQ(totals.durationText(), QStringLiteral("0:04:30 / 6"));
    EXPECT_EQ(totals.sumText(), QStringLiteral("    9.00"));
}

class CallLogDatabase : public testing::Test, public test::ClientFixture {
protected:
    void SetUp() override { test::prepareClientTestEnvironment(); }

    // The seeded calls fall on 1 to 28 March 2024, so this range takes them all and the mask alone
    // narrows the result.
    client::SelectLogParams march(const QString& mask = {}) {
        client::CallLogFilter filter;
        filter.dateBegin = QDate(2024, 3, 1);
        filter.dateEnd = QDate(2024, 3, 31);
        return client::selectLogParams(filter, client::convertMask(mask));
    }
};

TEST_F(CallLogDatabase, QueryFetchesPricedCallsAndMaskIsABoundValue) {
    test::seedPricedCalls(database(), 40);
    client::DataModule& module = connected();
    client::CallLogService service(module);
    std::unique_ptr<CallLogData> log = service.fetch(march());
    ASSERT_EQ(log->rowCount(), 40);
    // Call 3 goes to the coloured mobile direction: 34 seconds at 2 a minute, rounded up.
    const int row = [&] {
        for (int i = 0; i < log->rowCount(); ++i)
            if (log->text(log->row(i), CallField::DIAL_NUMBER) == QStringLiteral("89160000003"))
                return i;
        return -1;
    }();
    ASSERT_GE(row, 0);
    const CallRow& call = log->row(row);
    EXPECT_EQ(log->text(call, CallField::USERNAME), QStringLiteral("Bob"));
    EXPECT_EQ(log->text(call, CallField::TFONAME), QStringLiteral("Cell"));
    // Call 3 lasts 30 + 3 = 33 seconds and is charged as one full minute at the seeded price of 2.
    EXPECT_EQ(log->intValue(call, CallField::Duration_Sec), 33);
    EXPECT_EQ(log->intValue(call, CallField::COLOR_FONT), 255);
    EXPECT_DOUBLE_EQ(log->money(call, CallField::SUMMA), 2.0);

    EXPECT_EQ(service.fetch(march(QStringLiteral("8916*")))->rowCount(), 10);
    EXPECT_EQ(service.fetch(march(QStringLiteral("8916000000?")))->rowCount(), 2); // calls 3 and 7
    // Quotes and SQL text in a mask are compared as plain text and match no number; pasted into
    // the statement, they could end its string literal and change the query.
    for (const char* hostile : {"8'; delete from log; --", "%' or '1'='1", "\"*"})
        EXPECT_EQ(service.fetch(march(QString::fromUtf8(hostile)))->rowCount(), 0) << hostile;
    EXPECT_EQ(database().count("select count(*) from log"), 40);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CallLogDatabase, EditReachesTheDatabase) {
    test::seedPricedCalls(database(), 3);
    client::DataModule& module = connected();
    client::CallLogService service(module);
    client::CallLogModel model;
    model.setData(service.fetch(march()));
    // The model hands a changed row to this writer, which stores it through the service. The
    // lambda refers to the service, so that has to outlive the model, as the order of declaration
    // ensures.
    model.setRowWriter(
        [&](const CallLogData& data, const CallRow& row) { return service.updateCall(data, row); });
    const QModelIndex number = model.index(0, client::gridColumnOf(CallField::DIAL_NUMBER));
    EXPECT_FALSE(model.setData(number, QStringLiteral("5550000"))) << "not in edit mode";
    model.setEditable(true);
    EXPECT_FALSE(model.flags(model.index(0, client::gridColumnOf(CallField::USERNAME))) & Qt::ItemIsEditable);
    ASSERT_TRUE(model.setData(number, QStringLiteral("5550000")));
    ASSERT_TRUE(model.setData(model.index(0, client::gridColumnOf(CallField::CD)), QStringLiteral("ok")));
    ASSERT_TRUE(model.setData(model.index(0, client::gridColumnOf(CallField::DURATION)), QTime(0, 2, 3)));
    EXPECT_FALSE(model.setData(model.index(0, client::gridColumnOf(CallField::CD)), QStringLiteral("long")));
    const int id = number.data(client::CallLogModel::IdRole).toInt();
    // Read over the fixture's own connection, which sees the edits because the client has
    // committed them.
    const db::Row row = database().row("select dial_number, cd, duration from log where id_log = ?", id);
    EXPECT_EQ(row.asTrimmed(0), "5550000");
    EXPECT_EQ(row.asTrimmed(1), "ok");
    EXPECT_EQ(row.asTime(2), (db::Time{0, 2, 3, 0}));
    EXPECT_EQ(number.data().toString(), QStringLiteral("5550000"));
}

TEST_F(CallLogDatabase, DeletingMarkedCallsCommitsEach) {
    test::seedPricedCalls(database(), 5);
    client::DataModule& module = connected();
    client::CallLogService service(module);
    std::unique_ptr<CallLogData> log = service.fetch(march());
    ASSERT_EQ(log->rowCount(), 5);
    // Deletion goes by the id_log keys, not by row positions, so the ids are read from the log
    // first.
    const std::vector<std::int64_t> marked{log->idOf(1), log->idOf(3)};
    // The result lists the ids that were deleted. The counts below come from another connection,
    // so they show committed work.
    EXPECT_EQ(service.deleteCalls(marked), marked);
    EXPECT_EQ(database().count("select count(*) from log"), 3);
    EXPECT_EQ(database().count("select count(*) from log where id_log in (?, ?)", marked[0], marked[1]), 0);
}

} // namespace
