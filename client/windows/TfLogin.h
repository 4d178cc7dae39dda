#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ats::client {

// The login dialog and, in unlock mode, the dialog that unlocks the locked program (the user name
// is then shown read-only). Double-clicking the program icon asks for the About window.
class TfLogin final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfLogin)

public:
    enum class Mode { Login, Unlock };

    explicit TfLogin(Mode mode, QWidget* parent = nullptr);

    void setUserName(const QString& name);
    QString userName() const;
    QString password() const;
    // The dialog's own text about the refused previous attempt.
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

} // namespace ats::client
