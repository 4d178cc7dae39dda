#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace ats::client {

// Asks a user who has no password yet for one: typed twice, not empty.
class TfSetPassword final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfSetPassword)

public:
    TfSetPassword(const QString& userName, QString emptyText, QString differText, QWidget* parent = nullptr);

    QString password() const;
    // Why the typed passwords cannot be taken; empty when they can.
    QString problem() const;

    void accept() override;

private:
    QLineEdit* m_password;
    QLineEdit* m_repeat;
    QLabel* m_error;
    QString m_emptyText;
    QString m_differText;
};

} // namespace ats::client
