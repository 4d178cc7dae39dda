#include "client/windows/TfLogin.h"
#include "shared/widgets/DialogButtons.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace ats::client {

TfLogin::TfLogin(Mode mode, QWidget* parent)
    : QDialog(parent), m_icon(new QLabel(this)), m_userName(new QLineEdit(this)),
      m_password(new QLineEdit(this)), m_failure(new QLabel(this)) {
    const bool unlock = mode == Mode::Unlock;
    setObjectName(unlock ? QStringLiteral("TfUnlock") : QStringLiteral("TfLogin"));
    setWindowTitle(unlock ? QStringLiteral("Разблокировка") : QStringLiteral("Вход в программу"));

    m_icon->setObjectName(QStringLiteral("imgIcon"));
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    m_icon->installEventFilter(this);

    m_userName->setObjectName(QStringLiteral("edUserName"));
    m_userName->setMaxLength(10);
    m_userName->setReadOnly(unlock);
    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setEchoMode(QLineEdit::Password);

    auto* lbUserName = new QLabel(QStringLiteral("Имя пользователя:"), this);
    lbUserName->setObjectName(QStringLiteral("lbUserName"));
    auto* lbPassword = new QLabel(QStringLiteral("Пароль:"), this);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    m_failure->setObjectName(QStringLiteral("lbFailure"));
    m_failure->setStyleSheet(QStringLiteral("color: #b00000"));
    m_failure->setVisible(false);

    auto* fields = new QFormLayout;
    fields->addRow(lbUserName, m_userName);
    fields->addRow(lbPassword, m_password);

    auto* top = new QHBoxLayout;
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addLayout(fields, 1);

    auto* buttons = widgets::okCancelButtons(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_failure);
    layout->addWidget(buttons);

    (unlock ? m_password : m_userName)->setFocus();
}

void TfLogin::setUserName(const QString& name) {
    m_userName->setText(name);
    if (!name.isEmpty())
        m_password->setFocus();
}

QString TfLogin::userName() const {
    return m_userName->text();
}

QString TfLogin::password() const {
    return m_password->text();
}

void TfLogin::setFailureText(const QString& text) {
    m_failure->setText(text);
    m_failure->setVisible(!text.isEmpty());
}

bool TfLogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_icon && event->type() == QEvent::MouseButtonDblClick) {
        emit iconDoubleClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ats::client
