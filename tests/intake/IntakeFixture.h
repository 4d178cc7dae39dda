#pragma once

// An intake on a copy of the schema database, with its text logs in a program folder of its own and
// a link that records what the intake asks of it.

#include "collector/formats/CallRecord.h"
#include "collector/intake/CallLogStore.h"
#include "collector/intake/Intake.h"
#include "collector/intake/IntakeLink.h"
#include "collector/logs/TextLogs.h"
#include "shared/db/DateTime.h"
#include "shared/db/Transaction.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/support/FileBytes.h"
#include "tests/support/QtWait.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ats::intake::test {

namespace fs = std::filesystem;

class RecordingLink final : public IntakeLink {
public:
    bool answerPassword() override {
        ++passwordAnswers;
        return true;
    }
    bool answerPressEnter() override {
        ++enterAnswers;
        return true;
    }
    void restartDataAbsenceTimer() override { ++timerRestarts; }

    int passwordAnswers = 0;
    int enterAnswers = 0;
    int timerRestarts = 0;
};

inline std::vector<std::string> paneLines(const LinePane& pane) {
    return {pane.lines().begin(), pane.lines().end()};
}

inline std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& file, const std::string& bytes) {
    ats::test::writeFile(file, bytes);
    // Written a minute ago: the import folder scan takes only files that have stopped changing.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(1));
}

// Type 6 (Panasonic KX-TDA) lines: a call that is stored, and one with a number of its own.
inline std::string panasonicCall(const std::string& number, const std::string& ext = "201") {
    std::string line = "03/15/10 04:19PM   " + ext + " 11 " + number;
    line.resize(52, ' ');
    return line + "0'07 00:01'00";
}

// The newest call of LOG as the .expected files of the formats write it: the fields of SP_INSERT_LOG
// joined by "|" (extension and line read back from their tables, a null ring time as "-").
inline std::string newestCallText(ats::test::SchemaDatabase& database) {
    const auto twoDigits = [](int value) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%02d", value);
        return std::string(buffer);
    };
    const auto timeText = [&](const db::Time& t) {
        return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
    };
    const db::Row r = database.row(
        "SELECT FIRST 1 L.DATE_LOG, L.TIME_LOG, C(E.EXT), C(CL.CO), C(L.DIAL_NUMBER), L.DURATION, "
        "C(L.ACC_CODE), C(L.CD), L.RING_TIME, L.FLAG_DIRECTION, L.FLAG_TRANSFER, L.FLAG_ANSWER FROM LOG L "
        "LEFT JOIN EXT_LINE E ON E.ID_EXT_LINE = L.ID_EXT_LINE "
        "LEFT JOIN CO_LINE CL ON CL.ID_CO_LINE = L.ID_CO_LINE ORDER BY L.ID_LOG DESC");
    return db::toString(r.asDate(0)) + "|" + timeText(r.asTime(1)) + "|" + r.asTrimmed(2) + "|" +
           r.asTrimmed(3) + "|" + r.asTrimmed(4) + "|" + timeText(r.asTime(5)) + "|" + r.asTrimmed(6) + "|" +
           r.asTrimmed(7) + "|" + (r.isNull(8) ? std::string("-") : timeText(r.asTime(8))) + "|" +
           std::to_string(r.asInt(9)) + "|" + std::to_string(r.asInt(10)) + "|" + std::to_string(r.asInt(11));
}

class IntakeFixture : public ::testing::Test {
protected:
    IntakeFixture() {
        ats::test::ensureQtApplication();
        logs.settings().psWrite_ATS_Log_Dir = programDir.path().string() + "/";
        store.setTextLogs(&logs);
        intake.setLink(&link);
        intake.setDatabaseErrorHandler(
            [this](const db::DbError& error) { databaseErrors.push_back(error.what()); });
    }

    std::int64_t storedCalls() { return database.count("SELECT COUNT(*) FROM LOG"); }
    std::string newestCall() { return newestCallText(database); }
    std::int64_t storedCalls(const std::string& number) {
        return database.count("SELECT COUNT(*) FROM LOG WHERE DIAL_NUMBER = ?", number);
    }
    // A trigger that fails every call to kRefusedNumber, as a broken database would.
    static constexpr const char* kRefusedNumber = "5550666";
    void refuseCallsToOneNumber() {
        database.exec("CREATE EXCEPTION E_INTAKE_TEST 'refused by the test'");
        database.commit();
        database.exec("CREATE TRIGGER T_INTAKE_TEST FOR LOG BEFORE INSERT AS BEGIN "
                      "IF (NEW.DIAL_NUMBER = '5550666') THEN EXCEPTION E_INTAKE_TEST; END");
        database.commit();
    }

    ats::test::SchemaDatabase database;
    ats::test::TempDir programDir;
    logs::TextLogs logs{programDir.path().string()};
    db::Transaction live{database.connection(), db::TransactionMode::Write};
    CallLogStore store{database.connection(), live};
    Intake intake{store, logs, [] { return formats::Date{2026, 6, 15}; }};
    RecordingLink link;
    std::vector<std::string> databaseErrors;
};

} // namespace ats::intake::test
