/*
 * Collects message constants of namespace msg in one vector, so that code can walk over keys and
 * built-in texts without naming each constant.
 */
#include "client/core/ClientTexts.h"

namespace ats::client {

const std::vector<MessageText>& allMessageTexts() {
    using namespace msg;
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // returned reference. C++ runs this initialisation once even when several threads arrive
    // together. An entry holds two pointers to string literals, so copying it into the vector does
    // not copy the text.
    static const std::vector<MessageText> all{
        RSAreYouSure,
        RSCantConnectStopServer,
        RSCantConnectToDatabase,
        RSCantConnectWrongDataBase,
        RSCheckBackupCopyDone,
        RSCheckingBackupCopy,
        RSCollectionDataAbsent,
        RSExcelErrorExport1,
        RSExcelMoreRows,
        RSExcelNotFound,
        RSExportComplete,
        RSImportComplete,
        RSFileAlreadyExistsOverwrite,
        RSIncoming,
        RSOutgoing,
        RSTranslated,
        RSInternal,
        RSMakeBackupCopyDone,
        RSMakingBackupCopy,
        RSTechnicalInformation,
        RSDeleteMarkLines,
        RSEditNoteForACC,
        RSEditNoteForCO,
        RSEditNoteForEXT,
        RSErrorCopyTarPlanAlreadyExists,
        RSFieldMustHaveValue,
        RSFontColor,
        RSBackupFailed,
        RSBackupVerified,
        RSBackupRefused,
        RSDeleteRecordsDone,
        RSDeleteRecordsFailed,
        RSImportOldLogQuestion,
        RSImportOldLogDone,
        RSAdministratorsOnly,
        RSValueNotANumber,
        RSValueNotADate,
        RSCurrencyNameEditing,
        RSCantLoadDatabaseClient,
        RSDatabaseVersionMismatch,
        RSDeleteAllRecordsQuestion,
        RSDeleteAllRecordsDone,
        RSFutureRecords,
        RSWatchedNumberCalled,
        RSNewRecordsInLog,
        RSConnectionLost,
        RSNotAvailableYet,
        RSIniValueProblem,
        RSLoginRefused,
        RSSetPasswordRequired,
        RSPasswordEmpty,
        RSPasswordsDiffer,
    };
    return all;
}

} // namespace ats::client
