/*
 * Fills in the captions, icon and name length limit of the shared login dialog and hands them to
 * its constructor; no behaviour is added here.
 */
#include "collector/windows/TfLogin.h"

#include "collector/windows/ProgramIcon.h"
#include "shared/cnst/AtsCnst.h"

namespace ats::collector {

namespace {

// A free function, because the look must be complete before the base class is constructed.
widgets::LoginDialogLook look() {
    widgets::LoginDialogLook look;
    look.objectName = QStringLiteral("TfLogin");
    look.title = QStringLiteral("Login");
    look.userNameCaption = QStringLiteral("&User name:");
    look.passwordCaption = QStringLiteral("&Password:");
    look.icon = programIcon().pixmap(48, 48);
    look.iconHint = QStringLiteral("Double-click: about the program");
    look.userNameLength = static_cast<int>(cnst::kUserNameWidth);
    return look;
}

} // namespace

TfLogin::TfLogin(QWidget* parent) : widgets::LoginDialog(look(), parent) {}

} // namespace ats::collector
