/*
 * Fills the About box once, in its constructor, from the client's version constant and two
 * versions asked of the data module. The values are read before the labels are made and are not
 * refreshed, so a new box is needed to show new values. Without a connection the database and
 * server lines keep their captions with nothing after them.
 */
#include "client/windows/TfAbout.h"

#include "client/core/DataModule.h"
#include "shared/cnst/AtsCnst.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ats::client {

TfAbout::TfAbout(DataModule& dataModule, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfAbout"));
    setWindowTitle(QStringLiteral("О программе"));

    QString databaseVersion;
    QString serverVersion;
    // Both strings are declared outside the lambda because it fills them by reference and the
    // labels below read them after guarded has returned.
    if (dataModule.connection().isConnected())
        dataModule.guarded([&] {
            databaseVersion = dataModule.databaseVersion();
            serverVersion = dataModule.serverVersion();
        });

    auto* title = new QLabel(QString::fromUtf8("ATS Ringtally"), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);

    // The version lines are the program's own identification and stay untranslated.
    auto* lbVersion = new QLabel(QStringLiteral(" Version ") + QLatin1String(cnst::kClientVersion), this);
    auto* lbDataBaseVersion = new QLabel(QStringLiteral(" DataBase Version ") + databaseVersion, this);
    auto* lbServerVersion = new QLabel(QStringLiteral(" Server Version %1").arg(serverVersion), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbDataBaseVersion->setObjectName(QStringLiteral("lbDataBaseVersion"));
    lbServerVersion->setObjectName(QStringLiteral("lbServerVersion"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btOk"));
    // The box emits accepted for Ok, which ends the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(lbVersion);
    layout->addWidget(lbDataBaseVersion);
    layout->addWidget(lbServerVersion);
    layout->addWidget(buttons);
}

} // namespace ats::client
