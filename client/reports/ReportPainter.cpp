#include "client/reports/ReportPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <unordered_map>
#include <vector>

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

namespace {

// An item's font scaled to the drawing (points are points on paper), with its measures.
struct ItemFont {
    QFont font;
    QFontMetricsF metrics;
};

} // namespace

void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double pxPerMm) {
    const ReportTemplate& t = *report.layout;
    const double sx = report.mmPerUnitX() * pxPerMm;
    const double sy = report.mmPerUnitY() * pxPerMm;
    // Point sizes are resolved against the device's resolution; the page may be drawn larger or
    // smaller than that (zoom), so the fonts follow the page's scale.
    const int deviceDpi = painter.device() != nullptr ? painter.device()->logicalDpiY() : 96;
    const double fontScale = pxPerMm * 25.4 / (deviceDpi > 0 ? deviceDpi : 96);
    std::unordered_map<const TextItem*, ItemFont> fonts;
    std::vector<QLineF> borders;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ReportPage& page = report.pages.at(static_cast<std::size_t>(pageIndex));
    const double pad = t.kind == TemplateKind::PlainText ? 0 : 0.5 * pxPerMm;
    const QFont* currentFont = nullptr;
    QColor currentColor;
    for (const PlacedBand& placed : page.bands) {
        const Band& band = *placed.band;
        for (std::size_t i = 0; i < band.items.size(); ++i) {
            const TextItem& item = band.items[i];
            const double h = item.h < 0 ? band.height - item.y : item.h;
            const QRectF rect((t.marginLeft + item.x) * sx, (placed.y + item.y) * sy, item.w * sx, h * sy);
            if (item.fill.isValid())
                painter.fillRect(rect, item.fill);
            const QString& text = placed.texts[i];
            if (!text.isEmpty()) {
                auto found = fonts.find(&item);
                if (found == fonts.end()) {
                    QFont font = itemFont(t, item);
                    font.setPointSizeF(font.pointSizeF() * fontScale);
                    found = fonts.emplace(&item, ItemFont{font, QFontMetricsF(font, painter.device())}).first;
                }
                const ItemFont& f = found->second;
                if (currentFont != &f.font) {
                    painter.setFont(f.font);
                    currentFont = &f.font;
                }
                const QColor color = item.color.isValid() ? item.color : QColor(Qt::black);
                if (color != currentColor) {
                    painter.setPen(color);
                    currentColor = color;
                }
                const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
                const bool simple = !item.wrap && !text.contains(u'\n');
                const double width = simple ? f.metrics.horizontalAdvance(text) : 0;
                if (simple && width <= inner.width() + 0.5) {
                    // One line that fits: placed by hand, much cheaper than laying out a text box.
                    double x = inner.left();
                    if (item.align & Qt::AlignRight)
                        x = inner.right() - width;
                    else if (item.align & Qt::AlignHCenter)
                        x = inner.left() + (inner.width() - width) / 2;
                    const double baseline =
                        inner.top() + (inner.height() - f.metrics.height()) / 2 + f.metrics.ascent();
                    painter.drawText(QPointF(x, baseline), text);
                } else {
                    const int flags = static_cast<int>(item.align) | Qt::AlignVCenter |
                                      (item.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
                    painter.save();
                    painter.setClipRect(rect);
                    painter.drawText(inner, flags, text);
                    painter.restore();
                }
            }
            if (!item.borders.isEmpty()) {
                if (item.borders.contains(u't'))
                    borders.emplace_back(rect.topLeft(), rect.topRight());
                if (item.borders.contains(u'b'))
                    borders.emplace_back(rect.bottomLeft(), rect.bottomRight());
                if (item.borders.contains(u'l'))
                    borders.emplace_back(rect.topLeft(), rect.bottomLeft());
                if (item.borders.contains(u'r'))
                    borders.emplace_back(rect.topRight(), rect.bottomRight());
            }
        }
    }
    if (!borders.empty()) {
        painter.setPen(QPen(Qt::black, std::max(1.0, 0.2 * pxPerMm)));
        painter.drawLines(borders.data(), static_cast<int>(borders.size()));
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
