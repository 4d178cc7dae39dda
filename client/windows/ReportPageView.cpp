/*
 * Paints one page of a prepared report as a white sheet with a shadow. The widget's size follows
 * from the page's millimetres and the zoom, so a new report or zoom also resizes it. In fit-width
 * mode an event filter on another widget recomputes the zoom whenever that widget is resized.
 */
#include "client/windows/ReportPageView.h"

#include "client/reports/ReportPainter.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ats::client {

namespace {
// About 3.78 pixels per millimetre: a page 210 mm wide takes 794 pixels at zoom 1.
constexpr double kPixelsPerMm = 96 / 25.4;
constexpr int kFrame = 12;
} // namespace

ReportPageView::ReportPageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pvPage"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

// Emits pageChanged even when the page was already 0, since the page count may differ.
void ReportPageView::setReport(std::shared_ptr<const reports::PreparedReport> report) {
    m_report = std::move(report);
    m_page = 0;
    if (m_fitWidth && m_viewport != nullptr)
        m_zoom = std::clamp(zoomForWidth(m_viewport->width()), 0.25, 4.0);
    updateGeometry();
    resize(sizeHint());
    update();
    emit pageChanged(m_page);
}

int ReportPageView::pageCount() const {
    return m_report ? static_cast<int>(m_report->pages.size()) : 0;
}

void ReportPageView::setPage(int page) {
    // The inner max keeps the upper bound at 0 without pages, as clamp needs ordered bounds. With
    // 3 pages, 5 becomes 2.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page == m_page)
        return;
    m_page = page;
    update();
    emit pageChanged(m_page);
}

// Leaves fit-width on, so the next resize of the viewport replaces this zoom.
void ReportPageView::setZoom(double zoom) {
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

// For a 210 mm page and width 818, 794 pixels remain between the frames, giving about 1.0. Callers
// apply the upper limit of 4.
double ReportPageView::zoomForWidth(int width) const {
    if (!m_report)
        return 1.0;
    return std::max(0.25, (width - 2 * kFrame) / (m_report->pageWidthMm() * kPixelsPerMm));
}

void ReportPageView::followWidthOf(QWidget* viewport) {
    m_viewport = viewport;
    viewport->installEventFilter(this);
    setFitWidth(true);
}

void ReportPageView::setFitWidth(bool on) {
    m_fitWidth = on;
    if (on && m_viewport != nullptr)
        setZoom(zoomForWidth(m_viewport->width()));
}

bool ReportPageView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::Resize && m_fitWidth)
        setZoom(zoomForWidth(m_viewport->width()));
    return QWidget::eventFilter(watched, event);
}

QSize ReportPageView::pageSize() const {
    // A placeholder size, independent of the zoom.
    if (!m_report)
        return {400, 560};
    return {static_cast<int>(std::lround(m_report->pageWidthMm() * kPixelsPerMm * m_zoom)),
            static_cast<int>(std::lround(m_report->pageHeightMm() * kPixelsPerMm * m_zoom))};
}

QSize ReportPageView::sizeHint() const {
    return pageSize() + QSize(2 * kFrame, 2 * kFrame);
}

void ReportPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize size = pageSize();
    // Centred when there is room, never closer than the frame: width 1000 and page 794 give a left
    // edge of 103.
    const QRect page(std::max(kFrame, (width() - size.width()) / 2), kFrame, size.width(), size.height());
    painter.fillRect(page.translated(3, 3), QColor(0, 0, 0, 60));
    painter.fillRect(page, Qt::white);
    // Without pages m_page is no valid index, so the sheet stays blank.
    if (!m_report || m_report->pages.empty())
        return;
    painter.translate(page.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    reports::paintPage(painter, *m_report, m_page, kPixelsPerMm * m_zoom);
}

} // namespace ats::client
