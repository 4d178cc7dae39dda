#pragma once

// Draws prepared report pages through QPainter: the one drawing that the preview, the printer, PDF
// and page images share.

#include "client/reports/ReportEngine.h"

#include <QImage>
#include <QString>

class QPainter;

namespace ats::reports {

// Draws one page with its top left corner at the painter's origin; pxPerMm maps millimetres to
// the painter's device pixels.
void paintPage(QPainter& painter, const PreparedReport& report, int pageIndex, double pxPerMm);

// The page as an image of the given resolution on white.
QImage pageImage(const PreparedReport& report, int pageIndex, int dpi);

// The font of an item (for banded templates the report's font in the item's size and style; for
// plain text ones a monospaced font of ten characters per inch).
QFont itemFont(const ReportTemplate& layout, const TextItem& item);

} // namespace ats::reports
