#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QLineEdit;

namespace ats::widgets {

// What sets one program's login dialog apart from the other's.
struct LoginDialogLook {
    QString objectName; // also the language file's section
    QString title;
    QString userNameCaption;
    QString passwordCaption;
    QPixmap icon;
    QString iconHint; // may be empty
    int userNameLength = 0;
    bool userNameReadOnly = false; // e.g. unlocking: the user is known, only the password is asked
};

// The login dialog of both programs: icon, user name, password and the reason the previous attempt
// was refused. Double-clicking the icon asks for the About window.
class LoginDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)

public:
    explicit LoginDialog(const LoginDialogLook& look, QWidget* parent = nullptr);

    void setUserName(const QString& name);
    QString userName() const;
    QString password() const;
    // Why the previous attempt was refused; empty hides it.
    void setFailureText(const QString& text);

signals:
    void iconDoubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_icon;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QLabel* m_failure;
};

} // namespace ats::widgets
