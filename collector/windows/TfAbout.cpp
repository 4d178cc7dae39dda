/*
 * Builds the whole About box in its constructor: the icon on the left, the title and three version
 * lines beside it, and an OK button below. The database and server versions arrive as finished
 * texts, while the collector's own comes from a constant, so the box queries nothing itself.
 */
#include "collector/windows/TfAbout.h"

#include "collector/windows/ProgramIcon.h"
#include "shared/cnst/AtsCnst.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ats::collector {

TfAbout::TfAbout(const QString& databaseVersion, const QString& serverVersion, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfAbout"));
    setWindowTitle(QStringLiteral("About"));

    auto* icon = new QLabel(this);
    // 64 by 64 is an upper limit; a smaller icon is not scaled up.
    icon->setPixmap(programIcon().pixmap(64, 64));
    auto* title = new QLabel(QStringLiteral("ATS Ringtally - Logger"), this);
    title->setObjectName(QStringLiteral("lbTitle"));
    // The font is a copy, so the larger size and the bold face take effect only with setFont()
    // below.
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 5);
    big.setBold(true);
    title->setFont(big);

    // The version lines identify the program and stay untranslated.
    auto* lbVersion = new QLabel(QStringLiteral(" Version ") + QLatin1String(cnst::kCollectorVersion), this);
    auto* lbDataBaseVersion = new QLabel(QStringLiteral(" DataBase Version ") + databaseVersion, this);
    auto* lbServerVersion = new QLabel(QStringLiteral(" Server Version %1").arg(serverVersion), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbDataBaseVersion->setObjectName(QStringLiteral("lbDataBaseVersion"));
    lbServerVersion->setObjectName(QStringLiteral("lbServerVersion"));
    // Lets the user mark a version with the mouse and copy it.
    for (QLabel* label : {lbVersion, lbDataBaseVersion, lbServerVersion})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btOk"));
    // The button box only emits a signal; this connection is what makes OK close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addSpacing(6);
    texts->addWidget(lbVersion);
    texts->addWidget(lbDataBaseVersion);
    texts->addWidget(lbServerVersion);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    // The stretch of 1 gives extra width to the texts, while the icon keeps its own.
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

} // namespace ats::collector
