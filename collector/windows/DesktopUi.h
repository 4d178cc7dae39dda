#pragma once

#include "collector/updater/UpdaterHost.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace ats::collector {

// A user name and password as typed in the login dialog (the password is never logged or stored).
struct LoginAnswer {
    QString userName;
    QString password;
};

// Everything of the desktop program that waits for the person at the desk: message boxes, the
// question before exiting, the login dialog, the file dialog of "Add log-file...", and the browser
// for the help page. The program shows real dialogs; the window tests put a recording one in place
// so that no modal dialog ever blocks them.
class DesktopUi {
public:
    virtual ~DesktopUi() = default;
    // A box with one OK button, titled with the program's display name.
    virtual void showBox(BoxKind kind, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
    // The login dialog, with the last user name filled in; from the second attempt on it says the
    // previous one was refused. nullopt when cancelled.
    virtual std::optional<LoginAnswer> askLogin(const QString& lastUserName, bool previousRefused) = 0;
    // The open-file dialog of "Add log-file..."; empty when cancelled.
    virtual QString pickLogFile(const QString& title, const QString& startFolder) = 0;
    // Opens a page in the desktop's browser; false when none could be started.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The real dialogs, over the given parent window. showAbout opens the About box (the login
// dialog's icon asks for it on a double click).
class WidgetDesktopUi final : public DesktopUi {
public:
    // translate gives a dialog the texts of the language in use.
    WidgetDesktopUi(QString title, std::function<QWidget*()> parent, std::function<void()> showAbout,
                    std::function<void(QWidget*)> translate);

    void showBox(BoxKind kind, const QString& text) override;
    bool askYesNo(const QString& text) override;
    std::optional<LoginAnswer> askLogin(const QString& lastUserName, bool previousRefused) override;
    QString pickLogFile(const QString& title, const QString& startFolder) override;
    bool openUrl(const QUrl& url) override;

private:
    QString m_title;
    std::function<QWidget*()> m_parent;
    std::function<void()> m_showAbout;
    std::function<void(QWidget*)> m_translate;
};

} // namespace ats::collector
