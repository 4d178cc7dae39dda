/*
 * Paints the start-up picture in memory and hands it to the splash screen as its pixmap. The
 * drawing happens while the window object is being constructed, so the QApplication must exist by
 * then, as QPixmap needs it. showNow then puts the picture on screen without waiting for the event
 * loop to start.
 */
#include "client/windows/SplashWindow.h"

#include "shared/cnst/AtsCnst.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace ats::client {

namespace {

QPixmap drawSplash() {
    QPixmap picture(420, 220);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, picture.height());
    background.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    background.setColorAt(1, QColor(0x0b, 0x25, 0x3d));
    painter.fillRect(picture.rect(), background);
    painter.setPen(QColor(0xd0, 0xe4, 0xf5));
    // The pen's line falls outside the right and bottom edges of the rectangle given, so a 420 by
    // 220 picture gets an outline of 419 by 219.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));

    QFont title = painter.font();
    title.setPointSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 50, picture.width(), 60), Qt::AlignCenter, QStringLiteral("ATS Ringtally"));

    QFont small = painter.font();
    small.setPointSize(11);
    small.setBold(false);
    painter.setFont(small);
    painter.drawText(QRect(0, 120, picture.width(), 30), Qt::AlignCenter,
                     QStringLiteral("Version ") + QLatin1String(cnst::kClientVersion));
    return picture;
}

} // namespace

SplashWindow::SplashWindow() : QSplashScreen(drawSplash()) {
    setObjectName(QStringLiteral("TfSplash"));
}

void SplashWindow::showNow() {
    show();
    repaint();
    QApplication::processEvents();
}

} // namespace ats::client
