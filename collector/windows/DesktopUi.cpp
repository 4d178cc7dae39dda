/*
 * Shows messages, questions, the login and the file choice as dialogs that hold the caller until
 * they are closed, and hands web pages to the desktop. The parent window is asked for anew at each
 * dialog, so it may be created after this object.
 */
#include "collector/windows/DesktopUi.h"

#include "collector/windows/TfLogin.h"
#include "shared/widgets/BoxText.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace ats::collector {

WidgetDesktopUi::WidgetDesktopUi(QString title, std::function<QWidget*()> parent,
                                 std::function<void()> showAbout, std::function<void(QWidget*)> translate)
    : m_title(std::move(title)), m_parent(std::move(parent)), m_showAbout(std::move(showAbout)),
      m_translate(std::move(translate)) {}

void WidgetDesktopUi::showBox(BoxKind kind, const QString& text) {
    const QMessageBox::Icon icon = kind == BoxKind::Error     ? QMessageBox::Critical
                                   : kind == BoxKind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    QMessageBox box(icon, m_title, widgets::boxText(text), QMessageBox::Ok, m_parent());
    box.exec();
}

bool WidgetDesktopUi::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, m_title, widgets::boxText(text),
                    QMessageBox::Yes | QMessageBox::No, m_parent());
    // Enter pressed without reading answers No, and closing the box any other way than by Yes
    // gives false as well.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<LoginAnswer> WidgetDesktopUi::askLogin(const QString& lastUserName, bool previousRefused) {
    TfLogin dialog(m_parent());
    // The translation runs before the user name and the failure text are filled in, so it meets
    // neither of them.
    m_translate(&dialog);
    dialog.setUserName(lastUserName);
    if (previousRefused)
        dialog.setFailureText(QStringLiteral("The user name or the password is wrong, or the user may not "
                                             "open the collector."));
    QObject::connect(&dialog, &TfLogin::iconDoubleClicked, &dialog, [this] { m_showAbout(); });
    // A cancelled login gives nullopt, which the caller can tell from an accepted one with empty
    // fields.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return LoginAnswer{dialog.userName(), dialog.password()};
}

// A cancelled dialog gives a null string, which isEmpty() reports as empty.
QString WidgetDesktopUi::pickLogFile(const QString& title, const QString& startFolder) {
    return QFileDialog::getOpenFileName(m_parent(), title, startFolder);
}

bool WidgetDesktopUi::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace ats::collector
