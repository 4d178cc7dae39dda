#pragma once

#include "client/core/UserRights.h"

#include <QString>

#include <optional>

namespace ats::client {

class LookupModel;

// What the rights of the logged-in user switch in the main window.
struct MainMenuState {
    bool accessSettingsVisible = false; // "Настройки доступа": group 0
    bool editReportsVisible = false; // "Редактировать отчёты" in both report menus: right 7
    bool deleteRecordVisible = false; // "Удалить текущую запись из базы...": right 9
    bool maintenanceEnabled = false;  // the four items of "Обслуживание базы": group 0
    bool accountCodeColumn = false;   // the ACC_CODE column and codes in the filter: right 5
};
MainMenuState mainMenuState(const CurrentUser& user);

// The enabled states of the call log's popup items, evaluated each time the popup opens.
struct LogPopupState {
    bool editCO = false;
    bool editEXT = false;
    bool editTariffPlan = false;
    bool editAccountCode = false;
    bool deleteRecord = false;
};
LogPopupState logPopupState(const UserRights& rights, bool logEmpty, bool currentAccCodeEmpty);

// "ATS Ringtally [<exchange type> - <exchange name>]"; the part in brackets is left out while the
// installation has no valid exchange type.
QString mainCaption(std::optional<int> atsType, const QString& atsName);
// The same from the program settings row (qryPS).
QString mainCaption(const LookupModel& qryPS);

} // namespace ats::client
