#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace ats::collector {

// The collector's login dialog: user name (the last one filled in) and password. Double-clicking
// the program's icon asks for the About box.
class TfLogin final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfLogin)

public:
    explicit TfLogin(QWidget* parent = nullptr);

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

} // namespace ats::collector
