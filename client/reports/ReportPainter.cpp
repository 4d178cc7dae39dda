#include "client/reports/ReportPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// One line of text shaped in one font: its glyphs in runs of one font each (a fallback font takes
// the characters the font lacks), placed from the start of the baseline, and its advance.
struct ShapedText {
    struct Run {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Run> runs;
    double width = 0;
};

// An item's font scaled to the drawing (points are points on paper), its measures, and the text
// shaped in it so far.
struct DrawFont {
    QFont font;
    QFontMetricsF metrics;
    QHash<QString, ShapedText> shaped;
};

// Glyphs of one font and colour gathered over a page, drawn at once: one text object in a PDF
// in place of one a cell.
struct GlyphBatch {
    QRawFont font;
    QColor color;
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

// Shaped texts kept a font; beyond it the cache starts again (values that never repeat, such as
// dialled numbers, would otherwise fill it).
constexpr qsizetype kShapedTextsKept = 20000;

} // namespace

struct PageDrawer::State {
    QPainter& painter;
    const PreparedReport& report;
    double pxPerMm = 0;
    double sx = 0;
    double sy = 0;
    double fontScale = 1;
    double pad = 0;
    // Fonts by family, size and style; items by the font they use.
    std::map<std::tuple<QString, double, bool, bool>, std::unique_ptr<DrawFont>> fonts;
    std::unordered_map<const TextItem*, DrawFont*> itemFonts;

    State(QPainter& p, const PreparedReport& r, double scale) : painter(p), report(r), pxPerMm(scale) {}

    DrawFont& fontOf(const TextItem& item) {
        if (const auto found = itemFonts.find(&item); found != itemFonts.end())
            return *found->second;
        QFont font = itemFont(*report.layout, item);
        font.setPointSizeF(font.pointSizeF() * fontScale);
        auto& slot = fonts[{font.family(), font.pointSizeF(), font.bold(), font.italic()}];
        if (!slot)
            slot = std::make_unique<DrawFont>(DrawFont{font, QFontMetricsF(font, painter.device()), {}});
        itemFonts.emplace(&item, slot.get());
        return *slot;
    }

    const ShapedText& shape(DrawFont& f, const QString& text) {
        if (const auto found = f.shaped.constFind(text); found != f.shaped.constEnd())
            return *found;
        if (f.shaped.size() >= kShapedTextsKept)
            f.shaped.clear();
        QTextLayout layout(text, f.font, painter.device());
        layout.setCacheEnabled(true);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        ShapedText shaped;
        if (line.isValid()) {
            shaped.width = line.horizontalAdvance();
            const double ascent = line.ascent();
            for (const QGlyphRun& run : line.glyphRuns()) {
                ShapedText::Run r{run.rawFont(), run.glyphIndexes(), run.positions()};
                for (QPointF& p : r.positions)
                    p.ry() -= ascent;
                shaped.runs.push_back(std::move(r));
            }
        }
        return *f.shaped.insert(text, std::move(shaped));
    }
};

PageDrawer::PageDrawer(QPainter& painter, const PreparedReport& report, double pxPerMm)
    : m_state(std::make_unique<State>(painter, report, pxPerMm)) {
    State& s = *m_state;
    s.sx = report.mmPerUnitX() * pxPerMm;
    s.sy = report.mmPerUnitY() * pxPerMm;
    // Point sizes are resolved against the device's resolution; the page may be drawn larger or
    // smaller than that (zoom), so the fonts follow the page's scale.
    const int deviceDpi = painter.device() != nullptr ? painter.device()->logicalDpiY() : 96;
    s.fontScale = pxPerMm * 25.4 / (deviceDpi > 0 ? deviceDpi : 96);
    s.pad = report.layout->kind == TemplateKind::PlainText ? 0 : 0.5 * pxPerMm;
}

PageDrawer::~PageDrawer() = default;

void PageDrawer::draw(int pageIndex) {
    State& s = *m_state;
    QPainter& painter = s.painter;
    const ReportTemplate& t = *s.report.layout;
    const ReportPage& page = s.report.pages.at(static_cast<std::size_t>(pageIndex));

    // Cells whose text wraps or does not fit: laid out in their box and clipped to it.
    struct BoxedText {
        QRectF rect;
        QRectF inner;
        int flags;
        const DrawFont* font;
        QColor color;
        const QString* text;
    };
    std::vector<GlyphBatch> batches;
    std::vector<BoxedText> boxed;
    std::vector<QLineF> borders;

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Fills first, under every text; then the texts, gathered by font and colour; the borders last.
    for (const PlacedBand& placed : page.bands) {
        const Band& band = *placed.band;
        for (std::size_t i = 0; i < band.items.size(); ++i) {
            const TextItem& item = band.items[i];
            const double h = item.h < 0 ? band.height - item.y : item.h;
            const QRectF rect((t.marginLeft + item.x) * s.sx, (placed.y + item.y) * s.sy, item.w * s.sx,
                              h * s.sy);
            if (item.fill.isValid())
                painter.fillRect(rect, item.fill);
            const QString& text = placed.texts[i];
            if (!text.isEmpty()) {
                DrawFont& f = s.fontOf(item);
                const QColor color = item.color.isValid() ? item.color : QColor(Qt::black);
                const QRectF inner = rect.adjusted(s.pad, 0, -s.pad, 0);
                const ShapedText* shaped = !item.wrap && !text.contains(u'\n') ? &s.shape(f, text) : nullptr;
                if (shaped != nullptr && shaped->width <= inner.width() + 0.5) {
                    // One line that fits: placed by hand.
                    double x = inner.left();
                    if (item.align & Qt::AlignRight)
                        x = inner.right() - shaped->width;
                    else if (item.align & Qt::AlignHCenter)
                        x = inner.left() + (inner.width() - shaped->width) / 2;
                    const double baseline =
                        inner.top() + (inner.height() - f.metrics.height()) / 2 + f.metrics.ascent();
                    for (const ShapedText::Run& run : shaped->runs) {
                        auto batch = std::find_if(batches.begin(), batches.end(), [&](const GlyphBatch& b) {
                            return b.color == color && b.font == run.font;
                        });
                        if (batch == batches.end())
                            batch = batches.insert(batches.end(), GlyphBatch{run.font, color, {}, {}});
                        batch->glyphs.append(run.glyphs);
                        for (const QPointF& p : run.positions)
                            batch->positions.append(QPointF(x + p.x(), baseline + p.y()));
                    }
                } else {
                    const int flags = static_cast<int>(item.align) | Qt::AlignVCenter |
                                      (item.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
                    boxed.push_back(BoxedText{rect, inner, flags, &f, color, &text});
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
    for (const GlyphBatch& batch : batches) {
        QGlyphRun run;
        run.setRawFont(batch.font);
        run.setGlyphIndexes(batch.glyphs);
        run.setPositions(batch.positions);
        painter.setPen(batch.color);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    for (const BoxedText& b : boxed) {
        painter.save();
        painter.setFont(b.font->font);
        painter.setPen(b.color);
        painter.setClipRect(b.rect);
        painter.drawText(b.inner, b.flags, *b.text);
        painter.restore();
    }
    if (!borders.empty()) {
        painter.setPen(QPen(Qt::black, std::max(1.0, 0.2 * s.pxPerMm)));
        painter.drawLines(borders.data(), static_cast<int>(borders.size()));
    }
    painter.restore();
}

void keepPageBuffersInHeap() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024); // the largest the C library takes
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double pxPerMm) {
    PageDrawer(painter, report, pxPerMm).draw(pageIndex);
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
