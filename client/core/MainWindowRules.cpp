/*
 * Derives what the main window shows from plain data: menu and popup states from the user's group
 * and rights, and the caption from the exchange's type and name. The functions keep no state, so
 * callers must ask again whenever the user, the current record or the exchange data changes.
 */
#include "client/core/MainWindowRules.h"

#include "client/core/ClientTexts.h"
#include "client/core/LookupModel.h"
#include "shared/cnst/AtsCnst.h"

namespace ats::client {

MainMenuState mainMenuState(const CurrentUser& user) {
    MainMenuState state;
    state.accessSettingsVisible = user.isAdministrator();
    state.maintenanceEnabled = user.isAdministrator();
    state.editReportsVisible = user.rights.has(UserRights::DesignReports);
    state.deleteRecordVisible = user.rights.has(UserRights::DeleteLogRecord);
    state.accountCodeColumn = user.rights.has(UserRights::EditAccountCode);
    return state;
}

LogPopupState logPopupState(const UserRights& rights, bool logEmpty, bool currentAccCodeEmpty) {
    LogPopupState state;
    // An empty log returns the default state, whatever the rights.
    if (logEmpty)
        return state;
    state.editCO = rights.has(UserRights::EditCO);
    state.editEXT = rights.has(UserRights::EditEXT);
    state.editTariffPlan = rights.has(UserRights::EditTariffPlan);
    // Needs a code to edit as well as the right: a call without an account code does not offer
    // this item.
    state.editAccountCode = rights.has(UserRights::EditAccountCode) && !currentAccCodeEmpty;
    state.deleteRecord = rights.has(UserRights::DeleteLogRecord);
    return state;
}

QString mainCaption(std::optional<int> atsType, const QString& atsName) {
    QString caption = QString::fromUtf8(kApplicationTitle);
    // Without a valid type the name is dropped too and the bare title remains. Otherwise the
    // result reads "Title [Type - Name]", or "Title [Type]" when the name is empty.
    if (!atsType || !cnst::isValidExchangeType(*atsType))
        return caption;
    caption += QStringLiteral(" [") + QString::fromUtf8(cnst::exchangeType(*atsType).name);
    if (!atsName.isEmpty())
        caption += QStringLiteral(" - ") + atsName;
    return caption + QStringLiteral("]");
}

QString mainCaption(const LookupModel& qryPS) {
    if (qryPS.rowCount() == 0)
        return mainCaption(std::nullopt, {});
    const QVariant type = qryPS.value(0, "ATS_TYPE");
    std::optional<int> atsType;
    // toInt() would turn a NULL into 0, which could not be told from a stored 0.
    if (!type.isNull())
        atsType = type.toInt();
    return mainCaption(atsType, qryPS.value(0, "ATS_NAME").toString());
}

} // namespace ats::client
