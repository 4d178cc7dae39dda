/*
 * Builds the login dialog from a look structure and hands out what the user typed. It checks no
 * credentials: OK merely accepts the dialog, and the caller reads the name and password afterwards
 * and may set a failure text before showing it again. The object names given here are the keys by
 * which the translator addresses the parts.
 */
#include "shared/widgets/LoginDialog.h"

#include "shared/widgets/DialogButtons.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ats::widgets {

LoginDialog::LoginDialog(const LoginDialogLook& look, QWidget* parent)
    : QDialog(parent), m_icon(new QLabel(this)), m_userName(new QLineEdit(this)),
      m_password(new QLineEdit(this)), m_failure(new QLabel(this)) {
    setObjectName(look.objectName);
    setWindowTitle(look.title);

    m_icon->setObjectName(QStringLiteral("imgIcon"));
    m_icon->setPixmap(look.icon);
    m_icon->setToolTip(look.iconHint);
    // Lets eventFilter see the label's double clicks without a QLabel subclass.
    m_icon->installEventFilter(this);

    m_userName->setObjectName(QStringLiteral("edUserName"));
    // The limit also cuts names set by setUserName, and its default in the look is 0, so the
    // caller has to supply it. Read-only, in contrast, stops only typing; setUserName still works.
    m_userName->setMaxLength(look.userNameLength);
    m_userName->setReadOnly(look.userNameReadOnly);
    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setEchoMode(QLineEdit::Password);

    auto* lbUserName = new QLabel(look.userNameCaption, this);
    lbUserName->setObjectName(QStringLiteral("lbUserName"));
    lbUserName->setBuddy(m_userName);
    auto* lbPassword = new QLabel(look.passwordCaption, this);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    lbPassword->setBuddy(m_password);
    m_failure->setObjectName(QStringLiteral("lbFailure"));
    m_failure->setStyleSheet(QStringLiteral("color: #b00000"));
    m_failure->setWordWrap(true);
    m_failure->setVisible(false);

    auto* fields = new QFormLayout;
    fields->addRow(lbUserName, m_userName);
    fields->addRow(lbPassword, m_password);
    auto* top = new QHBoxLayout;
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(fields, 1);

    // The outer layout takes over the nested ones and belongs to the dialog, so none of them needs
    // deleting.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_failure);
    layout->addWidget(okCancelButtons(*this));
    setMinimumWidth(340);
    (look.userNameReadOnly ? m_password : m_userName)->setFocus();
}

void LoginDialog::setUserName(const QString& name) {
    m_userName->setText(name);
    // With the name filled in, the password is what remains to be typed; an empty name leaves the
    // focus where it is.
    if (!name.isEmpty())
        m_password->setFocus();
}

QString LoginDialog::userName() const {
    return m_userName->text();
}

QString LoginDialog::password() const {
    return m_password->text();
}

void LoginDialog::setFailureText(const QString& text) {
    m_failure->setText(text);
    m_failure->setVisible(!text.isEmpty());
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    // True consumes the double click. Everything else goes on to the base class.
    if (watched == m_icon && event->type() == QEvent::MouseButtonDblClick) {
        emit iconDoubleClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ats::widgets
