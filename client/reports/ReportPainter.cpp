#include "client/reports/ReportPainter.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <unordered_map>

namespace ats::reports {

QFont itemFont(const ReportTemplate& layout, const TextItem& item) {
    QFont font(layout.fontFamily);
    if (layout.kind == TemplateKind::PlainText) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        font.setPointSizeF(12); // 10 characters per inch
    } else {
        font.setPointSizeF(item.size > 0 ? item.size : layout.fontSize);
    }
    font.setBold(item.bold);
    font.setItalic(item.italic);
    return font;
}

void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double pxPerMm) {
    const ReportTemplate& t = *report.layout;
    const double sx = report.mmPerUnitX() * pxPerMm;
    const double sy = report.mmPerUnitY() * pxPerMm;
    std::unordered_map<const TextItem*, QFont> fonts;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ReportPage& page = report.pages.at(static_cast<std::size_t>(pageIndex));
    const QPen border(Qt::black, std::max(1.0, 0.2 * pxPerMm));
    for (const PlacedBand& placed : page.bands) {
        const Band& band = *placed.band;
        for (std::size_t i = 0; i < band.items.size(); ++i) {
            const TextItem& item = band.items[i];
            const double h = item.h < 0 ? band.height - item.y : item.h;
            const QRectF rect((t.marginLeft + item.x) * sx, (placed.y + item.y) * sy, item.w * sx, h * sy);
            if (item.fill.isValid())
                painter.fillRect(rect, item.fill);
            auto font = fonts.find(&item);
            if (font == fonts.end())
                font = fonts.emplace(&item, itemFont(t, item)).first;
            painter.setFont(font->second);
            painter.setPen(item.color.isValid() ? item.color : QColor(Qt::black));
            const QString& text = placed.texts[i];
            if (!text.isEmpty()) {
                const double pad = t.kind == TemplateKind::PlainText ? 0 : 0.5 * pxPerMm;
                const int flags = static_cast<int>(item.align) | Qt::AlignVCenter |
                                  (item.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
                painter.drawText(rect.adjusted(pad, 0, -pad, 0), flags, text);
            }
            if (!item.borders.isEmpty()) {
                painter.setPen(border);
                if (item.borders.contains(u't'))
                    painter.drawLine(rect.topLeft(), rect.topRight());
                if (item.borders.contains(u'b'))
                    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
                if (item.borders.contains(u'l'))
                    painter.drawLine(rect.topLeft(), rect.bottomLeft());
                if (item.borders.contains(u'r'))
                    painter.drawLine(rect.topRight(), rect.bottomRight());
            }
        }
    }
    painter.restore();
}

QImage pageImage(const PreparedReport& report, int pageIndex, int dpi) {
    const double pxPerMm = dpi / 25.4;
    QImage image(static_cast<int>(std::lround(report.pageWidthMm() * pxPerMm)),
                 static_cast<int>(std::lround(report.pageHeightMm() * pxPerMm)), QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPage(painter, report, pageIndex, pxPerMm);
    return image;
}

} // namespace ats::reports
