/*
 * Shows message boxes and the login, new password and unlock dialogs, but only where somebody can
 * answer them. Each message, question and prompt first asks WidgetUi::interactive(); without a
 * screen a prompt returns nullopt, the same result as a cancelled dialog. A dialog lives for one
 * call: it is filled, translated, run with exec(), and read only when accepted.
 */
#include "client/windows/WidgetUi.h"

#include "client/core/ClientTexts.h"
#include "client/core/DataModule.h"
#include "client/windows/TfAbout.h"
#include "client/windows/TfLogin.h"
#include "client/windows/TfSetPassword.h"
#include "shared/widgets/BoxText.h"
#include "shared/widgets/Translator.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace ats::client {

// Goes by the name of Qt's platform plugin, so the application object must exist before the first
// call.
bool WidgetUi::interactive() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void WidgetUi::showMessage(errors::MessageKind kind, const QString& message) {
    const QString text = widgets::boxText(message);
    if (!interactive()) {
        // The temporary byte array lives until the end of the statement, which keeps constData()
        // valid for the call.
        std::fprintf(stderr, "AtsRingtally: %s\n", text.toLocal8Bit().constData());
        return;
    }
    const QString title = QString::fromUtf8(kApplicationTitle);
    switch (kind) {
    case errors::MessageKind::Error:
        // The active window becomes the parent, so the box stays above it; with no active window
        // the box stands alone.
        QMessageBox::critical(QApplication::activeWindow(), title, text);
        break;
    case errors::MessageKind::Warning:
        QMessageBox::warning(QApplication::activeWindow(), title, text);
        break;
    case errors::MessageKind::Information:
        QMessageBox::information(QApplication::activeWindow(), title, text);
        break;
    }
}

bool WidgetUi::confirm(const QString& question) {
    const QString text = widgets::boxText(question);
    if (!interactive()) {
        std::fprintf(stderr, "AtsRingtally: %s -> No (no screen to answer on)\n",
                     text.toLocal8Bit().constData());
        return false;
    }
    // No is the default button, so Enter does not confirm by accident, and every result but Yes
    // counts as a refusal.
    return QMessageBox::question(QApplication::activeWindow(), QString::fromUtf8(kApplicationTitle), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

WidgetLoginPrompt::WidgetLoginPrompt(DataModule& dataModule) : m_dataModule(dataModule) {}

// A new translator for each call picks up the language set at that moment, even if it changed
// since the last dialog.
void WidgetLoginPrompt::translate(QWidget* window) const {
    lang::Translator translator;
    translator.setLanguage(m_dataModule.language().language());
    translator.translate(window);
}

void WidgetLoginPrompt::showAbout(QWidget* parent) const {
    TfAbout about(m_dataModule, parent);
    translate(&about);
    about.exec();
}

std::optional<Credentials> WidgetLoginPrompt::askCredentials(const QString& lastUserName, int attempt) {
    if (!WidgetUi::interactive()) {
        std::fputs("AtsRingtally: no screen for the login dialog; give LOGIN_USER and LOGIN_PASS\n", stderr);
        return std::nullopt;
    }
    TfLogin dialog(TfLogin::Mode::Login);
    dialog.setUserName(lastUserName);
    // The refusal text appears from the second attempt on; the first one opens without it.
    if (attempt > 1)
        dialog.setFailureText(m_dataModule.message(msg::RSLoginRefused));
    // With the dialog as context object the connection ends with it, so the captured reference is
    // not used after the dialog is gone.
    QObject::connect(&dialog, &TfLogin::iconDoubleClicked, &dialog, [this, &dialog] { showAbout(&dialog); });
    translate(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Credentials{dialog.userName(), dialog.password()};
}

std::optional<QString> WidgetLoginPrompt::askNewPassword(const QString& userName) {
    if (!WidgetUi::interactive())
        return std::nullopt;
    TfSetPassword dialog(userName, m_dataModule.message(msg::RSPasswordEmpty),
                         m_dataModule.message(msg::RSPasswordsDiffer));
    translate(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}

// Works like askCredentials(), but returns the password alone, because the user name is already
// given by the caller.
std::optional<QString> WidgetLoginPrompt::askUnlockPassword(const QString& userName, bool previousRefused) {
    if (!WidgetUi::interactive())
        return std::nullopt;
    TfLogin dialog(TfLogin::Mode::Unlock);
    dialog.setUserName(userName);
    if (previousRefused)
        dialog.setFailureText(m_dataModule.message(msg::RSLoginRefused));
    QObject::connect(&dialog, &TfLogin::iconDoubleClicked, &dialog, [this, &dialog] { showAbout(&dialog); });
    translate(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}

} // namespace ats::client
