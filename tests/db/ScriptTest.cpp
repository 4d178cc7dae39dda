/*
 * Checks how a script is cut into single statements and which commands count as isql session
 * settings instead of SQL. Both functions work on plain strings, so no database is needed. Each
 * split case lists the exact statements expected, so a stray blank, comment or terminator shows up
 * as a mismatch.
 */
#include "shared/db/Script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ats::db {
namespace {

struct SplitCase {
    const char* name;
    std::string script;
    std::vector<std::string> statements;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

class ScriptSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ScriptSplitting, YieldsTheStatementsInOrder) {
    EXPECT_EQ(splitScript(GetParam().script), GetParam().statements);
}

// A terminator counts only outside quotes and comments. Blanks and comments ahead of a statement
// are dropped, comments within it stay, and a piece made of nothing else yields no statement. SET
// TERM is consumed, not returned, and applies to the text after it: following "SET TERM ^ ;" the
// text "A; B^C^" gives "A; B" and "C". A quote left open swallows the rest of the script,
// terminators included.
const SplitCase kSplitCases[] = {
    {"Plain",
     "CREATE TABLE A (X INTEGER);\nINSERT INTO A VALUES (1);",
     {"CREATE TABLE A (X INTEGER)", "INSERT INTO A VALUES (1)"}},
    {"LastStatementWithoutTerminator",
     "SELECT 1 FROM RDB$DATABASE;  SELECT 2 FROM RDB$DATABASE  \n",
     {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"}},
    {"EmptyStatementsDropped", " ; ;\n;SELECT 1 FROM RDB$DATABASE;;", {"SELECT 1 FROM RDB$DATABASE"}},
    {"EmptyScript", "  \n\t ", {}},
    {"TerminatorInsideText", "INSERT INTO A VALUES ('a;b');", {"INSERT INTO A VALUES ('a;b')"}},
    {"DoubledQuoteInsideText",
     "INSERT INTO A VALUES ('it''s; here');X;",
     {"INSERT INTO A VALUES ('it''s; here')", "X"}},
    {"TerminatorInsideQuotedName", "SELECT \"A;B\" FROM T;", {"SELECT \"A;B\" FROM T"}},
    {"LineCommentBeforeStatementDropped",
     "-- a note; with a terminator\nSELECT 1 FROM RDB$DATABASE;",
     {"SELECT 1 FROM RDB$DATABASE"}},
    {"BlockCommentBeforeStatementDropped",
     "/* first; note */ /* second */SELECT 1 FROM RDB$DATABASE;",
     {"SELECT 1 FROM RDB$DATABASE"}},
    {"CommentInsideStatementKept",
     "SELECT 1 /* one; */ FROM RDB$DATABASE -- tail;\n;",
     {"SELECT 1 /* one; */ FROM RDB$DATABASE -- tail;"}},
    {"CommentOnlyScript", "-- nothing here;\n/* nor; here */", {}},
    {"QuoteInsideCommentIgnored",
     "/* don't */ SELECT 1 FROM RDB$DATABASE; SELECT 2 FROM RDB$DATABASE;",
     {"SELECT 1 FROM RDB$DATABASE", "SELECT 2 FROM RDB$DATABASE"}},
    {"SetTermAroundProcedure",
     "SET TERM ^ ;\n"
     "CREATE PROCEDURE P AS\nDECLARE X INTEGER;\nBEGIN\n  X = 1; -- inner; comment\nEND^\n"
     "SET TERM ; ^\n"
     "COMMIT;",
     {"CREATE PROCEDURE P AS\nDECLARE X INTEGER;\nBEGIN\n  X = 1; -- inner; comment\nEND", "COMMIT"}},
    {"SetTermLowerCaseAndLongTerminator",
     "set term !! ;\nEXECUTE BLOCK AS BEGIN POST_EVENT 'E'; END!!\nset term ; !!\nSELECT 1 FROM "
     "RDB$DATABASE;",
     {"EXECUTE BLOCK AS BEGIN POST_EVENT 'E'; END", "SELECT 1 FROM RDB$DATABASE"}},
    {"OldTerminatorIsPlainTextAfterChange", "SET TERM ^ ;\nA; B^C^", {"A; B", "C"}},
    {"UnterminatedTextRunsToTheEnd", "INSERT INTO A VALUES ('open;", {"INSERT INTO A VALUES ('open;"}},
};

// The case names end up in the test names, as in
// Cases/ScriptSplitting.YieldsTheStatementsInOrder/EmptyScript, so each must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptSplitting, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptSessionCommands, RecognisesIsqlCommandsButNotSql) {
    EXPECT_TRUE(isSessionCommand("SET SQL DIALECT 3"));
    EXPECT_TRUE(isSessionCommand("set names WIN1251"));
    EXPECT_TRUE(isSessionCommand("SET AUTODDL ON"));
    // This and the next one begin with SET too but are statements for the server, so the first
    // word alone cannot decide.
    EXPECT_FALSE(isSessionCommand("SET GENERATOR GEN_ID_LOG TO 5"));
    EXPECT_FALSE(isSessionCommand("SET STATISTICS INDEX PK_LOG"));
    EXPECT_FALSE(isSessionCommand("SELECT 1 FROM RDB$DATABASE"));
}

} // namespace
} // namespace ats::db
