/*
 * Asks for a new password twice and refuses to be accepted until both entries agree. The caller
 * supplies the two refusal texts; accept() asks problem() which one applies, shows it in the red
 * label and stays open, or lets QDialog close so that password() can still be read.
 */
#include "client/windows/TfSetPassword.h"
#include "shared/widgets/DialogButtons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace ats::client {

TfSetPassword::TfSetPassword(const QString& userName, QString emptyText, QString differText, QWidget* parent)
    : QDialog(parent), m_password(new QLineEdit(this)), m_repeat(new QLineEdit(this)),
      m_error(new QLabel(this)), m_emptyText(std::move(emptyText)), m_differText(std::move(differText)) {
    setObjectName(QStringLiteral("TfSetPassword"));
    setWindowTitle(QStringLiteral("Новый пароль"));

    auto* lbUser = new QLabel(QStringLiteral("Пользователь:"), this);
    lbUser->setObjectName(QStringLiteral("lbUser"));
    auto* lbUserName = new QLabel(userName, this); // the name itself: not translated
    auto* lbPassword = new QLabel(QStringLiteral("Новый пароль:"), this);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    auto* lbRepeat = new QLabel(QStringLiteral("Повторите пароль:"), this);
    lbRepeat->setObjectName(QStringLiteral("lbRepeat"));

    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_repeat->setObjectName(QStringLiteral("edRepeat"));
    m_repeat->setEchoMode(QLineEdit::Password);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    // Stays hidden until accept() has a refusal to show.
    m_error->setVisible(false);

    auto* fields = new QFormLayout;
    fields->addRow(lbUser, lbUserName);
    fields->addRow(lbPassword, m_password);
    fields->addRow(lbRepeat, m_repeat);

    auto* buttons = widgets::okCancelButtons(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

QString TfSetPassword::password() const {
    return m_password->text();
}

// Emptiness is tested first, so two blank fields give the empty text instead of passing as equal.
// An empty result means no problem, so both texts given to the constructor must be non-empty.
QString TfSetPassword::problem() const {
    if (m_password->text().isEmpty())
        return m_emptyText;
    if (m_password->text() != m_repeat->text())
        return m_differText;
    return {};
}

// A refusal returns before QDialog::accept(), which keeps the dialog open with the typed text in
// place.
void TfSetPassword::accept() {
    const QString why = problem();
    if (!why.isEmpty()) {
        m_error->setText(why);
        m_error->setVisible(true);
        return;
    }
    QDialog::accept();
}

} // namespace ats::client
