#pragma once

// Draws prepared report pages through QPainter: the one drawing that the preview, the printer, PDF
// and page images share.

#include "client/reports/ReportEngine.h"

#include <QImage>
#include <QString>

#include <memory>

class QPainter;

namespace ats::reports {

// Draws the pages of one report on one painter, one page after another. It keeps the shaped text
// of the cells it has drawn, so that the values a report repeats (dates, names, lines) are shaped
// once for all its pages.
class PageDrawer final {
public:
    // pxPerMm maps millimetres to the painter's device pixels.
    PageDrawer(QPainter& painter, const PreparedReport& report, double pxPerMm);
    ~PageDrawer();
    PageDrawer(const PageDrawer&) = delete;
    PageDrawer& operator=(const PageDrawer&) = delete;

    // Qt's PDF and print engines take two buffers of ten megabytes for every page they finish. Served
    // by the C library from mapped memory, each page maps, touches and unmaps them anew, which costs
    // more than drawing the page. This keeps blocks of that size in the heap (and the heap from
    // giving back less than a few of them) for the rest of the run. Called before paged output.
    void keepPageBuffersInHeap();

    // Draws one page with its top left corner at the painter's origin.
    void draw(int pageIndex);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Qt's PDF and print engines take two buffers of ten megabytes for every page they finish. Served
// by the C library from mapped memory, each page maps, touches and unmaps them anew, which costs
// more than drawing the page. This keeps blocks of that size in the heap (and the heap from
// giving back less than a few of them) for the rest of the run. Called before paged output.
void keepPageBuffersInHeap();

// Draws one page with its top left corner at the painter's origin; pxPerMm maps millimetres to
// the painter's device pixels.
void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double pxPerMm);

// The page as an image of the given resolution on white.
QImage pageImage(const PreparedReport& report, int pageIndex, int dpi);

// The font of an item (for banded templates the report's font in the item's size and style; for
// plain text ones a monospaced font of ten characters per inch).
QFont itemFont(const ReportTemplate& layout, const TextItem& item);

} // namespace ats::reports
