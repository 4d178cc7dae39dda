#pragma once

// An intake on a copy of the schema database, with its text logs in a program folder of its own and
// a link that records what the intake asks of it.

#include "collector/formats/CallRecord.h"
#include "collector/intake/CallLogStore.h"
#include "collector/intake/Intake.h"
#include "collector/intake/IntakeLink.h"
#include "collector/logs/TextLogs.h"
#include "shared/db/Transaction.h"
#include "tests/schema/SchemaDatabase.h"
#include "tests/support/QtWait.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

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
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Type 6 (Panasonic KX-TDA) lines: a call that is stored, and one with a number of its own.
inline std::string panasonicCall(const std::string& number, const std::string& ext = "201") {
    std::string line = "03/15/10 04:19PM   " + ext + " 11 " + number;
    line.resize(52, ' ');
    return line + "0'07 00:01'00";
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
