/*
 * Turns a database error into the message boxes to show, or into none. The error class picks the
 * route: key violations and unclassified errors get a general text chosen by error code, SQL code
 * and message, while a lost connection stays silent and check errors are passed on. The options
 * can silence everything, replace some texts or append a box with the raw message.
 */
#include "shared/errors/ErrorTranslation.h"

#include "shared/cnst/Text.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>

namespace ats::errors {
namespace {

constexpr long kIscIoError = 335544375;       // the database file cannot be reached
constexpr long kIscNoWriteAccess = 335544352; // no permission (e.g. a read-only database file)

const char* const kAccessError = "Ошибка доступа к базе!\n\rВозможно остановлен firebird сервер.";
const char* const kSqlError = "Возможно ошибка в sql запросе!";
const char* const kWrongDataBase =
    "Не могу подсоединиться к базе данных!\n\rВозможно ошибка в параметре \"DataBase\" ini-файла.";
const char* const kInsertError =
    "Ошибка вставки записи!\n\rВозможно в таблице уже содержится подобное значение.";
const char* const kEmptyField = "Ошибка!\n\rВозможно незаполненно одно из полей.";
const char* const kUsedInLog =
    "Ошибка!\n\rВозможно данная запись уже присутствует в логе атс, поэтому ее удаление запрещено.";
const char* const kInUse = "Ошибка!\n\rВозможно данная запись используется.";
const char* const kAttention = "ВНИМАНИЕ! Ошибка:\n\r\n\r";
const char* const kReadOnly = "Ошибка доступа к базе!\n\rВозможно на файл базы установлен атрибут read-only.";
const char* const kTechnicalInfo = "ТЕХНИЧЕСКАЯ ИНФОРМАЦИЯ:\n\r";

using cnst::contains;

// The first match wins, so the order of the tests matters; an error that matches none is shown
// with its raw message.
UserMessage generalMessage(const db::DbError& error, const TranslationOptions& options) {
    const int sqlCode = error.sqlCode();
    const std::string& message = error.message();
    if (isMissingLibrary(error)) {
        std::string advice = kMissingLibraryText;
        // The built-in advice stays when no lookup is given or the lookup has nothing for the key.
        if (options.languageText)
            if (auto replaced = options.languageText(kMissingLibraryKey))
                advice = *replaced;
        return {std::string(kAttention) + message + "\n\r\n\r" + advice, MessageKind::Error};
    }
    if (error.errorCode() == kIscIoError)
        return {kAccessError, MessageKind::Error};
    // Must precede the plain -902 test: -902 with "Dynamic SQL Error" in the message is reported
    // as a bad query, any other -902 reaching here as a wrong database setting.
    if (sqlCode == -902 && contains(message, "Dynamic SQL Error"))
        return {kSqlError, MessageKind::Error};
    if (sqlCode == -902) {
        std::string text = kWrongDataBase;
        if (options.languageText)
            if (auto replaced = options.languageText("RSCantConnectWrongDataBase"))
                text = *replaced;
        return {text, MessageKind::Warning};
    }
    if (sqlCode == -803)
        return {kInsertError, MessageKind::Error};
    if (sqlCode == -625)
        return {kEmptyField, MessageKind::Error};
    // Relies on the constraint names appearing in the message, so renaming either one in the
    // database would lead to the general in-use text instead.
    if (sqlCode == -530 &&
        (contains(message, "FK_LOG__ID_EXT_LINE") || contains(message, "FK_LOG__ID_CO_LINE")))
        return {kUsedInLog, MessageKind::Error};
    if (sqlCode == -530)
        return {kInUse, MessageKind::Error};
    return {std::string(kAttention) + message, MessageKind::Error};
}

void addTechnicalInfo(Translation& result, const db::DbError& error, const TranslationOptions& options) {
    if (options.technicalInfo)
        result.boxes.push_back({std::string(kTechnicalInfo) + error.message(), MessageKind::Warning});
}

} // namespace

Translation translateDbError(const db::DbError& error, const TranslationOptions& options) {
    Translation result;
    if (options.restoringConnection)
        return result; // silent while the connection is being restored

    switch (error.errorClass()) {
    case db::ErrorClass::ForeignKey:
    case db::ErrorClass::UniqueKey:
    case db::ErrorClass::Other:
        result.boxes.push_back(generalMessage(error, options));
        addTechnicalInfo(result, error, options);
        return result;
    case db::ErrorClass::LostConnection:
        return result; // each program handles the lost connection itself
    case db::ErrorClass::Security:
        // Other security errors return no box, and the technical box is not added for this class
        // either.
        if (error.errorCode() == kIscNoWriteAccess)
            result.boxes.push_back({kReadOnly, MessageKind::Error});
        return result;
    case db::ErrorClass::Check:
        break;
    }
    return translateOtherError();
}

bool isMissingLibrary(const db::DbError& error) {
    // Searches the whole list, since the code may stand behind others.
    return std::find(error.codes().begin(), error.codes().end(), isc_modnotfound) != error.codes().end();
}

Translation translateOtherError() {
    // An empty box list with PassOn leaves the error to the caller.
    return {{}, Afterwards::PassOn};
}

bool hasTechnicalInfoSwitch(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        // Exactly three characters are needed: "-tm", "/TM" and "\Tm" match, while "TM" and "--tm"
        // do not.
        if (argument.size() != 3 || (argument[0] != '-' && argument[0] != '/' && argument[0] != '\\'))
            return false;
        return cnst::equalsIgnoringAsciiCase(argument.substr(1), "TM");
    });
}

} // namespace ats::errors
