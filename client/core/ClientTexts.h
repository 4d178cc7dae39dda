#pragma once

// The texts the client builds in code. Each has a key of section "Messages" of the language files;
// the Russian text is the built-in default used when the current language file lacks the key.

#include <QString>

#include <vector>

namespace ats::client {

struct MessageText {
    const char* key;
    const char* builtIn; // UTF-8; "\n\r" pairs are the two control characters
};

namespace msg {
// Texts shared by the windows of the client.
inline constexpr MessageText RSAreYouSure{"RSAreYouSure", "Вы уверены ?"};
inline constexpr MessageText RSCantConnectStopServer{
    "RSCantConnectStopServer", "Не могу подсоединиться к базе данных!\n\rВозможно остановлен сервер."};
inline constexpr MessageText RSCantConnectToDatabase{"RSCantConnectToDatabase",
                                                     "Не могу подсоединиться к базе данных!"};
inline constexpr MessageText RSCantConnectWrongDataBase{
    "RSCantConnectWrongDataBase",
    "Не могу подсоединиться к базе данных!\n\rВозможно ошибка в параметре \"DataBase\" ini-файла."};
inline constexpr MessageText RSCheckBackupCopyDone{"RSCheckBackupCopyDone",
                                                   "Проверка резервной копии завершена."};
inline constexpr MessageText RSCheckingBackupCopy{"RSCheckingBackupCopy", "Идет проверка резервной копии..."};
// The first letter is the Latin H, as the program always wrote it.
inline constexpr MessageText RSCollectionDataAbsent{"RSCollectionDataAbsent", "Hабор данных отсутствует!"};
inline constexpr MessageText RSExcelErrorExport1{
    "RSExcelErrorExport1",
    "И когда ты уже научишься экспортировать?!... Проверь запущенный excel, может что странное увидишь..."};
inline constexpr MessageText RSExcelMoreRows{"RSExcelMoreRows",
                                             "Количество строк больше 1048575! Экспорт отменен!"};
inline constexpr MessageText RSExcelNotFound{"RSExcelNotFound", "Excel не найден!"};
inline constexpr MessageText RSExportComplete{"RSExportComplete", "Экспорт завершен !"};
inline constexpr MessageText RSImportComplete{"RSImportComplete", "Импорт завершен !"};
inline constexpr MessageText RSFileAlreadyExistsOverwrite{"RSFileAlreadyExistsOverwrite",
                                                          "Файл уже существует. Заменить?"};
inline constexpr MessageText RSIncoming{"RSIncoming", "Входящий"};
inline constexpr MessageText RSOutgoing{"RSOutgoing", "Исходящий"};
inline constexpr MessageText RSTranslated{"RSTranslated", "Переведенный"};
inline constexpr MessageText RSInternal{"RSInternal", "Внутренний"};
inline constexpr MessageText RSMakeBackupCopyDone{"RSMakeBackupCopyDone",
                                                  "Создание резервной копии завершено."};
inline constexpr MessageText RSMakingBackupCopy{"RSMakingBackupCopy", "Идет создание резервной копии..."};
inline constexpr MessageText RSTechnicalInformation{"RSTechnicalInformation", "ТЕХНИЧЕСКАЯ ИНФОРМАЦИЯ !"};
inline constexpr MessageText RSDeleteMarkLines{"RSDeleteMarkLines", "Удалить выделенные строки?"};
inline constexpr MessageText RSEditNoteForACC{"RSEditNoteForACC",
                                              "Редактирование примечания к коду доступа \"%s\""};
inline constexpr MessageText RSEditNoteForCO{"RSEditNoteForCO",
                                             "Редактирование примечания к внешней линии \"%s\""};
inline constexpr MessageText RSEditNoteForEXT{"RSEditNoteForEXT",
                                              "Редактирование примечания к внутренней линии \"%s\""};
inline constexpr MessageText RSErrorCopyTarPlanAlreadyExists{
    "RSErrorCopyTarPlanAlreadyExists",
    "Ошибка копирования данных, возможно запись с именем \r\n+\"___Новый план___\" уже существует."};
inline constexpr MessageText RSFieldMustHaveValue{
    "RSFieldMustHaveValue", "Внимание, ошибка записи!\r\nПоле должно содержать значение!"};
inline constexpr MessageText RSFontColor{"RSFontColor", "Цвет шрифта"};
// %1: the text typed into a number or date cell.
inline constexpr MessageText RSValueNotANumber{"RSValueNotANumber", "Значение \"%1\" не является числом!"};
inline constexpr MessageText RSValueNotADate{"RSValueNotADate", "Значение \"%1\" не является датой!"};
inline constexpr MessageText RSCurrencyNameEditing{"RSCurrencyNameEditing",
                                                   "Название валюты редактируется. Записать?"};

// Log maintenance.
inline constexpr MessageText RSBackupFailed{"RSBackupFailed", "Ошибка создания резервной копии!"};
inline constexpr MessageText RSBackupVerified{
    "RSBackupVerified", "Резервная копия успешно создана и проверена.\n\rОшибок не обнаружено."};
// %1: why the unattended backup did not run.
inline constexpr MessageText RSBackupRefused{"RSBackupRefused", "Резервная копия не создана: %1"};

inline constexpr MessageText RSDeleteRecordsDone{"RSDeleteRecordsDone", "Удаление завершено !"};
inline constexpr MessageText RSDeleteRecordsFailed{"RSDeleteRecordsFailed",
                                                   "В процессе удаления возникла ошибка !"};
inline constexpr MessageText RSImportOldLogQuestion{
    "RSImportOldLogQuestion", "Вы точно хотите сделать импорт со старого формата в новый ?"};
inline constexpr MessageText RSImportOldLogDone{"RSImportOldLogDone", "Импорт завершен!"};
// %1: who may run the maintenance function.
inline constexpr MessageText RSAdministratorsOnly{
    "RSAdministratorsOnly", "Эта функция доступна только администраторам (группа 0): %1"};

// Start-up, events and session texts.
inline constexpr MessageText RSCantLoadDatabaseClient{
    "RSCantLoadDatabaseClient",
    "Не могу загрузить библиотеку FBCLIENT.DLL. Возможно не установлен клиент СУБД!"};
// %1: the version found, %2: the version required.
inline constexpr MessageText RSDatabaseVersionMismatch{
    "RSDatabaseVersionMismatch",
    "ВНИМАНИЕ! Несоответствие версии базы данных программы!\n\rУ вас установлена "
    "версия %1, требуется %2\n\rОбновите базу данных!"};
inline constexpr MessageText RSDeleteAllRecordsQuestion{"RSDeleteAllRecordsQuestion",
                                                        "Вы точно хотите удалить все записи из лога ?"};
inline constexpr MessageText RSDeleteAllRecordsDone{"RSDeleteAllRecordsDone", "Все записи из лога удалены!"};
inline constexpr MessageText RSFutureRecords{"RSFutureRecords",
                                             "ВНИМАНИЕ! В базе обнаружены записи из будущего "
                                             "времени!\n\rВозможно несоответствие дат компьютера и атс!"};
inline constexpr MessageText RSWatchedNumberCalled{"RSWatchedNumberCalled",
                                                   "Был звонок на один из наблюдаемых номеров!"};
inline constexpr MessageText RSNewRecordsInLog{"RSNewRecordsInLog", "В логе появились новые записи"};
inline constexpr MessageText RSConnectionLost{"RSConnectionLost",
                                              "Соединение с базой данных утеряно. Программа будет закрыта!"};
// %1: what is not available (a menu item's caption or a start-up switch).
inline constexpr MessageText RSNotAvailableYet{"RSNotAvailableYet",
                                               "Функция \"%1\" пока недоступна в этой версии программы."};
// %1: what is wrong with the ini file.
inline constexpr MessageText RSIniValueProblem{"RSIniValueProblem",
                                               "Ошибка в ini-файле, значение не использовано:\n\r%1"};
inline constexpr MessageText RSLoginRefused{"RSLoginRefused", "Неверное имя пользователя или пароль!"};
// %1: the user name.
inline constexpr MessageText RSSetPasswordRequired{
    "RSSetPasswordRequired",
    "У пользователя \"%1\" еще нет пароля.\n\rЗадайте пароль, чтобы продолжить работу."};
inline constexpr MessageText RSPasswordEmpty{"RSPasswordEmpty", "Пароль не может быть пустым!"};
inline constexpr MessageText RSPasswordsDiffer{"RSPasswordsDiffer", "Пароли не совпадают!"};
// The call log's direction column beside RSOutgoing, RSIncoming, RSInternal and RSTranslated.
inline constexpr MessageText RSTransit{"RSTransit", "Транзитный"};
inline constexpr MessageText RSUnanswered{"RSUnanswered", "Неотвеченный"};

// Users and access rights. %1: the whole name as typed.
inline constexpr MessageText RSErrorAddUser{
    "RSErrorAddUser", "Ошибка записи, возможно пользователь с именем \"%1\" уже существует!"};
inline constexpr MessageText RSCantDeleteYourself{
    "RSCantDeleteYourself", "Нельзя удалить пользователя, под именем которого вы работаете!"};
inline constexpr MessageText RSCantDeleteLastAdministrator{"RSCantDeleteLastAdministrator",
                                                           "Нельзя удалить последнего администратора!"};
inline constexpr MessageText RSLastAdministratorStays{
    "RSLastAdministratorStays", "Последний администратор должен остаться в группе \"Администратор\"!"};

// Reference data import and export. %1: what the user lacks the right for.
inline constexpr MessageText RSNoRightFor{"RSNoRightFor", "У вас нет права на эту функцию: %1"};
inline constexpr MessageText RSPleaseWait{"RSPleaseWait", "Подождите, пожалуйста  ..."};
// %1: the first 20 characters of the code being imported.
inline constexpr MessageText RSImportCode{"RSImportCode", "Импорт %1"};
// %1: lines done.
inline constexpr MessageText RSImportLines{"RSImportLines", "Строк: %1"};
inline constexpr MessageText RSImportFailed{"RSImportFailed",
                                            "Импорт не выполнен, ничего не записано:\n\r%1"};
// %1: the workbook's file, %2: why it cannot be read.
inline constexpr MessageText RSWorkbookUnreadable{"RSWorkbookUnreadable",
                                                  "Не могу прочитать книгу \"%1\":\n\r%2"};
} // namespace msg

// Every text above, for the language menu's reload and for checking language files.
const std::vector<MessageText>& allMessageTexts();

// The application title and the format of short times used throughout the client.
inline constexpr const char* kApplicationTitle = "ATS Ringtally";
inline constexpr const char* kShortTimeFormat = "hh:mm";

} // namespace ats::client
