#pragma once

// Tables of exchange lines received one by one through the live intake into a real database. A case
// gives the exchange type, the line as the exchange prints it and what SP_INSERT_LOG stored (the form
// of newestCallText), or kNotTaken.

#include "IntakeFixture.h"

#include <QObject>

#include <string>
#include <vector>

namespace ats::intake::test {

inline constexpr const char* kNotTaken = "not taken";

// The text padded with blanks up to the 1-based position, followed by what stands there.
inline std::string withAt(std::string text, int position, const std::string& what) {
    text.resize(static_cast<std::size_t>(position - 1), ' ');
    return text + what;
}

struct FormatCase {
    int type;
    const char* what;
    std::string line;
    std::string expected;
};

class FormatCases : public IntakeFixture {
protected:
    FormatCases() {
        QObject::connect(&intake.memLogSuc(), &LinePane::changed, [this] { ++m_taken; });
    }

    // What became of the line received live as the exchange type: the newest stored call, or kNotTaken.
    std::string receive(int type, const std::string& line) {
        intake.setExchangeType(type);
        const int takenBefore = m_taken;
        const std::int64_t callsBefore = storedCalls();
        intake.ReceiveChunk(line + "\r\n");
        EXPECT_TRUE(databaseErrors.empty()) << databaseErrors.front();
        databaseErrors.clear();
        const bool taken = m_taken > takenBefore;
        const bool stored = storedCalls() > callsBefore;
        EXPECT_EQ(taken, stored) << "a line is taken exactly when it stores a call";
        return stored ? newestCall() : kNotTaken;
    }

    void expectCases(const std::vector<FormatCase>& cases) {
        for (const FormatCase& c : cases) {
            SCOPED_TRACE("type " + std::to_string(c.type) + ", " + c.what + ": '" + c.line + "'");
            EXPECT_EQ(receive(c.type, c.line), c.expected);
        }
    }

private:
    int m_taken = 0;
};

} // namespace ats::intake::test
