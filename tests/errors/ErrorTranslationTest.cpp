/*
 * Checks how a database error becomes message boxes and a decision to abort silently or pass the
 * error on. One table of errors drives two tests: the first translates each row with default
 * options and again with technical information, the second repeats the rows while a connection is
 * being restored, when no box may appear. Separate tests cover replaced texts, errors from outside
 * the database and the command-line switch for technical information.
 */
#include "shared/errors/ErrorTranslation.h"

#include <gtest/gtest.h>

namespace {

using ats::db::DbError;
using ats::db::ErrorClass;
using namespace ats::errors;

struct Case {
    const char* name;
    ErrorClass errorClass;
    int sqlCode;
    // Tells apart rows that agree in class and sqlCode: the first three are all Other with -902,
    // yet each expects its own text.
    long errorCode;
    const char* serverMessage;
    const char* expectedText; // nullptr: no box
    MessageKind kind;
    Afterwards afterwards;
};

// The three foreign key rows have the same class and both codes in common, so only the constraint
// name in the server's message can separate them: the two FK_LOG__ names give the text about the
// exchange log, FK_PRICE__ID_TARIFF the general one. A row without a box still states its outcome:
// a lost connection aborts silently, while a failed check is passed on.
const Case kCases[] = {
    {"unavailable_file", ErrorClass::Other, -902, 335544375, "I/O error during open",
     "Ошибка доступа к базе!\n\rВозможно остановлен firebird сервер.", MessageKind::Error,
     Afterwards::SilentAbort},
    {"sql_syntax", ErrorClass::Other, -902, 335544569, "Dynamic SQL Error\nToken unknown",
     "Возможно ошибка в sql запросе!", MessageKind::Error, Afterwards::SilentAbort},
    {"wrong_database", ErrorClass::Other, -902, 335544344, "I/O error for file",
     "Не могу подсоединиться к базе данных!\n\rВозможно ошибка в параметре \"DataBase\" ini-файла.",
     MessageKind::Warning, Afterwards::SilentAbort},
    {"duplicate", ErrorClass::UniqueKey, -803, 335544665, "violation of PRIMARY or UNIQUE KEY",
     "Ошибка вставки записи!\n\rВозможно в таблице уже содержится подобное значение.", MessageKind::Error,
     Afterwards::SilentAbort},
    {"missing_value", ErrorClass::Other, -625, 335544347, "validation error for column",
     "Ошибка!\n\rВозможно незаполненно одно из полей.", MessageKind::Error, Afterwards::SilentAbort},
    {"extension_in_log", ErrorClass::ForeignKey, -530, 335544466,
     "violation of FOREIGN KEY constraint \"FK_LOG__ID_EXT_LINE\" on table \"LOG\"",
     "Ошибка!\n\rВозможно данная запись уже присутствует в логе атс, поэтому ее удаление запрещено.",
     MessageKind::Error, Afterwards::SilentAbort},
    {"line_in_log", ErrorClass::ForeignKey, -530, 335544466, "constraint \"FK_LOG__ID_CO_LINE\"",
     "Ошибка!\n\rВозможно данная запись уже присутствует в логе атс, поэтому ее удаление запрещено.",
     MessageKind::Error, Afterwards::SilentAbort},
    {"record_in_use", ErrorClass::ForeignKey, -530, 335544466, "constraint \"FK_PRICE__ID_TARIFF\"",
     "Ошибка!\n\rВозможно данная запись используется.", MessageKind::Error, Afterwards::SilentAbort},
    {"any_other", ErrorClass::Other, -204, 335544580, "Table unknown\nFOO",
     "ВНИМАНИЕ! Ошибка:\n\r\n\rTable unknown\nFOO", MessageKind::Error, Afterwards::SilentAbort},
    {"lost_connection", ErrorClass::LostConnection, -902, 335544721, "Unable to complete network request",
     nullptr, MessageKind::Error, Afterwards::SilentAbort},
    {"read_only_file", ErrorClass::Security, -551, 335544352, "no permission for read-write access",
     "Ошибка доступа к базе!\n\rВозможно на файл базы установлен атрибут read-only.", MessageKind::Error,
     Afterwards::SilentAbort},
    {"other_security", ErrorClass::Security, -902, 335544472, "Your user name and password are not defined",
     nullptr, MessageKind::Error, Afterwards::SilentAbort},
    {"check", ErrorClass::Check, -297, 335544558, "Operation violates CHECK constraint", nullptr,
     MessageKind::Error, Afterwards::PassOn},
};

class ErrorTranslationTable : public ::testing::TestWithParam<Case> {};

TEST_P(ErrorTranslationTable, ShowsTheRightBoxAndAbortsOrPassesOn) {
    const Case& c = GetParam();
    const DbError error(c.errorClass, c.sqlCode, c.errorCode, c.serverMessage);

    const Translation plain = translateDbError(error, {});
    EXPECT_EQ(plain.afterwards, c.afterwards);
    if (c.expectedText == nullptr) {
        EXPECT_TRUE(plain.boxes.empty());
    } else {
        // Fatal on purpose: indexing the vector below is valid only when the box exists.
        ASSERT_EQ(plain.boxes.size(), 1u);
        EXPECT_EQ(plain.boxes[0].text, c.expectedText);
        EXPECT_EQ(plain.boxes[0].kind, c.kind);
    }

    // With "TM" the rows of the general table add the server's raw text in a second box.
    TranslationOptions tm;
    tm.technicalInfo = true;
    const Translation technical = translateDbError(error, tm);
    // Worked out from the class alone. The duplicate row goes from one box to two, the second
    // holding the heading and the server's text; read_only_file stays at one and lost_connection
    // at none.
    const bool listsTechnicalInfo = c.errorClass == ErrorClass::ForeignKey ||
                                    c.errorClass == ErrorClass::UniqueKey ||
                                    c.errorClass == ErrorClass::Other;
    if (listsTechnicalInfo) {
        ASSERT_EQ(technical.boxes.size(), 2u);
        EXPECT_EQ(technical.boxes[1].text, std::string("ТЕХНИЧЕСКАЯ ИНФОРМАЦИЯ:\n\r") + c.serverMessage);
        EXPECT_EQ(technical.boxes[1].kind, MessageKind::Warning);
    } else {
        EXPECT_EQ(technical.boxes.size(), plain.boxes.size());
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(AllRows, ErrorTranslationTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorTranslation, LanguageFileReplacesTheWrongDatabaseText) {
    TranslationOptions options;
    // Answers a single key and gives nullopt for others. The server message is just "x", so error
    // code 335544344 is enough to select this text.
    options.languageText = [](const std::string& key) -> std::optional<std::string> {
        if (key == "RSCantConnectWrongDataBase")
            return "Cannot connect";
        return std::nullopt;
    };
    const Translation t = translateDbError(DbError(ErrorClass::Other, -902, 335544344, "x"), options);
    ASSERT_EQ(t.boxes.size(), 1u);
    EXPECT_EQ(t.boxes[0].text, "Cannot connect");
}

// Restoring wins over both other influences: technicalInfo adds no box, and even the check row,
// which normally passes on, becomes a silent abort.
TEST(ErrorTranslation, EverythingIsSilentWhileTheConnectionIsRestored) {
    TranslationOptions options;
    options.restoringConnection = true;
    options.technicalInfo = true;
    for (const Case& c : kCases) {
        const Translation t =
            translateDbError(DbError(c.errorClass, c.sqlCode, c.errorCode, c.serverMessage), options);
        EXPECT_TRUE(t.boxes.empty()) << c.name;
        EXPECT_EQ(t.afterwards, Afterwards::SilentAbort) << c.name;
    }
}

// An exception that is no DbError gets the same outcome as the check row: no box, and the caller
// still sees it.
TEST(ErrorTranslation, PlainExceptionsPassOn) {
    const Translation t = translateOtherError();
    EXPECT_TRUE(t.boxes.empty());
    EXPECT_EQ(t.afterwards, Afterwards::PassOn);
}

TEST(ErrorTranslation, TechnicalInfoSwitch) {
    struct {
        std::vector<std::string> args;
        bool expected;
    } cases[] = {
        {{"-TM"}, true}, {{"/tm"}, true},   {{"\\Tm"}, true}, {{"x", "-tM"}, true},
        {{"TM"}, false}, {{"-TMX"}, false}, {{"-T"}, false},  {{}, false},
    };
    // The label tests for an empty list first, because back() on an empty vector is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(hasTechnicalInfoSwitch(c.args), c.expected) << (c.args.empty() ? "" : c.args.back());
}

} // namespace
