#pragma once

#include "client/reports/ReportEngine.h"

#include <QWidget>

#include <memory>

namespace ats::client {

// Draws one page of a prepared report at a zoom factor (1 = 96 pixels to the inch).
class ReportPageView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportPageView)

public:
    explicit ReportPageView(QWidget* parent = nullptr);

    void setReport(std::shared_ptr<const reports::PreparedReport> report);
    const reports::PreparedReport* report() const { return m_report.get(); }
    int pageCount() const;
    int page() const noexcept { return m_page; }
    void setPage(int page);
    double zoom() const noexcept { return m_zoom; }
    void setZoom(double zoom);
    // The zoom that fits the page's width into the given width.
    double zoomForWidth(int width) const;
    // Fit width: the zoom follows the width of the scroll area's viewport that shows the page
    // (also once the window is laid out) until a zoom is chosen.
    void followWidthOf(QWidget* viewport);
    void setFitWidth(bool on);
    bool fitWidth() const noexcept { return m_fitWidth; }

    QSize sizeHint() const override;

signals:
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize pageSize() const;

    std::shared_ptr<const reports::PreparedReport> m_report;
    int m_page = 0;
    double m_zoom = 1.0;
    QWidget* m_viewport = nullptr;
    bool m_fitWidth = false;
};

} // namespace ats::client
