/*
 * Sets up the shared login dialog for logging in or for unlocking: look turns the mode into
 * captions, icon and limits, and the constructor passes them to the base class.
 */
#include "client/windows/TfLogin.h"

#include "shared/cnst/AtsCnst.h"

#include <QApplication>
#include <QStyle>

namespace ats::client {

namespace {

widgets::LoginDialogLook look(TfLogin::Mode mode) {
    const bool unlock = mode == TfLogin::Mode::Unlock;
    widgets::LoginDialogLook look;
    look.objectName = unlock ? QStringLiteral("TfUnlock") : QStringLiteral("TfLogin");
    look.title = unlock ? QStringLiteral("Разблокировка") : QStringLiteral("Вход в программу");
    look.userNameCaption = QStringLiteral("Имя пользователя:");
    look.passwordCaption = QStringLiteral("Пароль:");
    look.icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48);
    look.userNameLength = static_cast<int>(cnst::kUserNameWidth);
    // Unlocking is for the user who is already logged in, so the name is shown but cannot be
    // changed.
    look.userNameReadOnly = unlock;
    return look;
}

} // namespace

TfLogin::TfLogin(Mode mode, QWidget* parent) : widgets::LoginDialog(look(mode), parent) {}

} // namespace ats::client
