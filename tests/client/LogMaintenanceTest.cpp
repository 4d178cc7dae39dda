/*
 * Checks the deletion of days from the call log and the export of the whole log to a text file.
 * Each database test puts its rows in through database() and commits them, then hands one of the
 * data module's transactions to the client function: trUpdate() for deleting, trRead() for
 * exporting. The result is read back from the table or from the file in a temporary folder. The
 * last test needs no database and covers the time format the export uses.
 */
#include "client/core/LogMaintenance.h"
#include "shared/cnst/Codepage.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace ats;
namespace fs = std::filesystem;

using ats::test::readFile;

class LogMaintenanceTest : public testing::Test, public test::ClientFixture {
protected:
    // Date and time go in as text and the database converts them to the column types. The commit
    // ends the inserting transaction, so that the transactions of the data module can see the row.
    void addCall(const char* date, const char* time) {
        database().exec("insert into log (id_log, date_log, time_log, dial_number, duration, flag_direction, "
                        "flag_transfer, flag_answer) values (gen_id(gen_id_log, 1), ?, ?, '5551234', "
                        "time '00:01:00', 0, 0, 1)",
                        std::string(date), std::string(time));
        database().commit();
    }
    // Sorted by date and time, so the expected list doesn't depend on the order of insertion. The
    // time is cut to its first eight characters, HH:MM:SS, and anything after the seconds stays
    // out of the comparison.
    std::vector<std::string> remainingDays() {
        std::vector<std::string> days;
        for (const db::Row& row :
             database().rows("select date_log, time_log from log order by date_log, time_log"))
            days.push_back(db::toString(row.asDate(0)) + " " + db::toString(row.asTime(1)).substr(0, 8));
        return days;
    }
    test::TempDir files;
};

// The calls sit on the edges of the day: one second before midnight, midnight itself, and the same
// pair at the other end. Of five calls the three of 1 March go, and an error of one second at
// either end would change the list.
TEST_F(LogMaintenanceTest, DeletingOneDayRemovesEveryCallOfItAndNothingElse) {
    addCall("2010-02-28", "23:59:59");
    addCall("2010-03-01", "00:00:00");
    addCall("2010-03-01", "12:00:00");
    addCall("2010-03-01", "23:59:59");
    addCall("2010-03-02", "00:00:00");
    client::DataModule& dm = connected();
    client::deleteLogPeriod(dm.trUpdate(), QDate(2010, 3, 1), QDate(2010, 3, 1));
    EXPECT_EQ(remainingDays(), (std::vector<std::string>{"2010-02-28 23:59:59", "2010-03-02 00:00:00"}));
    // The deletion has to end the transaction it was given, or the next user of trUpdate() would
    // start inside it.
    EXPECT_FALSE(dm.trUpdate().isActive());
}

TEST_F(LogMaintenanceTest, DeletingAPeriodIncludesBothEnds) {
    for (const char* day : {"2010-02-28", "2010-03-01", "2010-03-15", "2010-03-31", "2010-04-01"})
        addCall(day, "10:00:00");
    client::DataModule& dm = connected();
    client::deleteLogPeriod(dm.trUpdate(), QDate(2010, 3, 1), QDate(2010, 3, 31));
    EXPECT_EQ(remainingDays(), (std::vector<std::string>{"2010-02-28 10:00:00", "2010-04-01 10:00:00"}));
}

TEST_F(LogMaintenanceTest, WholeLogExportWritesOneLinePerCall) {
    // One call through the call store, with its extension, line, code and ring time; one with NULLs.
    database().exec("EXECUTE PROCEDURE SP_INSERT_LOG (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    db::Date{2010, 3, 1}, db::Time{9, 5, 7}, std::string("101"), std::string("01"),
                    cnst::utf8ToCp1251("8495 Офис"), db::Time{0, 1, 23}, std::string("77"), std::string("TR"),
                    db::Time{0, 0, 5}, 1, 0, 1);
    // Columns left out here are NULL and come out as empty fields, so both exported lines have the
    // same 13 fields: three empty ones before the duration and six after it.
    database().exec("insert into log (id_log, date_log, time_log, duration) values "
                    "(gen_id(gen_id_log, 1), date '2010-12-31', time '23:59:59', time '00:00:00')");
    database().commit();

    const std::string path = files.file("log.txt");
    std::vector<std::int64_t> progress;
    const std::int64_t lines =
        client::exportWholeLog(connected().trRead(), path, client::LogExportFormats{},
                               [&progress](std::int64_t done) { progress.push_back(done); });

    EXPECT_EQ(lines, 2);
    EXPECT_EQ(progress.back(), 2);
    const std::string firstId = std::to_string(database().count("select min(id_log) from log"));
    const std::string secondId = std::to_string(database().count("select max(id_log) from log"));
    EXPECT_EQ(readFile(path), firstId + ";01.03.2010;09:05:07;101;01;" + cnst::utf8ToCp1251("8495 Офис") +
                                  ";00:01:23;77;TR;00:00:05;1;0;1\r\n" + secondId +
                                  ";31.12.2010;23:59:59;;;;00:00:00;;;;;;\r\n");
}

TEST_F(LogMaintenanceTest, ExportOfAnEmptyLogIsAnEmptyFile) {
    const std::string path = files.file("log.txt");
    // The file exists with contents beforehand: an export without calls must still empty it, not
    // leave the old text.
    std::ofstream(path) << "old contents";
    EXPECT_EQ(client::exportWholeLog(connected().trRead(), path, client::LogExportFormats{}), 0);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0U);
}

TEST_F(LogMaintenanceTest, ExportIntoAFolderThatCannotExistFails) {
    // An ordinary file stands where the folder should be, so the path can't be opened whatever
    // rights the user running the test has.
    const std::string notAFolder = files.file("plain-file");
    std::ofstream(notAFolder) << "x";
    EXPECT_THROW(
        client::exportWholeLog(connected().trRead(), notAFolder + "/log.txt", client::LogExportFormats{}),
        std::runtime_error);
}

// Dropping the zone also drops the blank before it. A t inside quotes is literal text, so 'to'
// stays as it is.
TEST(LogExportFormatsTest, TimeOfDayCarriesNoTimeZone) {
    EXPECT_EQ(client::withoutTimeZone(QStringLiteral("HH:mm:ss t")), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(client::withoutTimeZone(QStringLiteral("h:mm:ss AP t")), QStringLiteral("h:mm:ss AP"));
    EXPECT_EQ(client::withoutTimeZone(QStringLiteral("H:mm:ss")), QStringLiteral("H:mm:ss"));
    EXPECT_EQ(client::withoutTimeZone(QStringLiteral("HH 'to' mm")), QStringLiteral("HH 'to' mm"));
    EXPECT_FALSE(client::LogExportFormats::system().time.contains(u't'));
}

} // namespace
