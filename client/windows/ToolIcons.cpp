/*
 * Supplies toolbar icons: toolIcon() takes the picture from the desktop's icon theme when it has
 * one, and otherwise has draw() paint the fallback in four pixel sizes. Each case of draw() starts
 * from the shared pen and colours and changes them as it goes, so the order of the painter calls
 * decides what covers what.
 */
#include "client/windows/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ats::client {

namespace {

// Draws on a 24 x 24 grid, scaled to the pixmap's size.
QPixmap draw(DrawnIcon kind, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale along with the shapes: at size 48 the factor is 2 and the 1.6 pen becomes
    // 3.2 pixels wide.
    p.scale(size / 24.0, size / 24.0);
    const QColor ink(60, 64, 72);
    const QColor paper(250, 250, 250);
    const QColor accent(40, 110, 190);
    QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Leaves the accent pen set, and the zoom cases rely on that for their plus and minus signs.
    const auto magnifier = [&] {
        p.setBrush(paper);
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        p.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap));
    };
    switch (kind) {
    case DrawnIcon::ZoomIn:
        magnifier();
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        p.drawLine(QPointF(10, 7), QPointF(10, 13));
        break;
    case DrawnIcon::ZoomOut:
        magnifier();
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        break;
    case DrawnIcon::FitWidth:
        p.setBrush(paper);
        p.drawRect(QRectF(5, 3, 14, 18));
        p.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The sheet spans 5 to 19 across, so the arrow from 1.5 to 22.5 sticks out on both sides.
        p.drawLine(QPointF(1.5, 12), QPointF(22.5, 12));
        p.drawPolyline(QPolygonF({QPointF(4.5, 9), QPointF(1.5, 12), QPointF(4.5, 15)}));
        p.drawPolyline(QPolygonF({QPointF(19.5, 9), QPointF(22.5, 12), QPointF(19.5, 15)}));
        break;
    case DrawnIcon::ActualSize: {
        p.setBrush(paper);
        p.drawRect(QRectF(3, 3, 18, 18));
        QFont font = p.font();
        // Counted in grid units, not screen pixels: 9 becomes 18 pixels in a 48 pixel icon.
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(accent);
        p.drawText(QRectF(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("1:1"));
        break;
    }
    case DrawnIcon::Print:
        p.setBrush(paper);
        // Painted from back to front: the printer's body covers the lower edge of this sheet, and
        // the printed sheet then covers the body.
        p.drawRect(QRectF(7, 2.5, 10, 7));
        p.setBrush(QColor(200, 204, 212));
        p.drawRoundedRect(QRectF(2.5, 9, 19, 8.5), 1.5, 1.5);
        p.setBrush(paper);
        p.drawRect(QRectF(7, 14, 10, 7.5));
        p.setPen(QPen(accent, 1.2));
        p.drawLine(QPointF(9, 17), QPointF(15, 17));
        p.drawLine(QPointF(9, 19.3), QPointF(15, 19.3));
        break;
    case DrawnIcon::Export: {
        p.setBrush(paper);
        QPainterPath sheet;
        sheet.moveTo(4, 2.5);
        sheet.lineTo(14, 2.5);
        sheet.lineTo(19, 7.5);
        sheet.lineTo(19, 21.5);
        sheet.lineTo(4, 21.5);
        sheet.closeSubpath();
        p.drawPath(sheet);
        p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(11.5, 9), QPointF(11.5, 18));
        p.drawPolyline(QPolygonF({QPointF(8, 14.5), QPointF(11.5, 18), QPointF(15, 14.5)}));
        break;
    }
    case DrawnIcon::Close:
        p.setPen(QPen(QColor(180, 40, 40), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    return pixmap;
}

} // namespace

QIcon toolIcon(const char* themeName, DrawnIcon fallback) {
    const QString name = QString::fromLatin1(themeName);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QIcon icon;
    // With several sizes at hand QIcon can choose a close match instead of enlarging a small
    // picture.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(draw(fallback, size));
    return icon;
}

} // namespace ats::client
