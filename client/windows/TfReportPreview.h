#pragma once

#include "client/reports/ReportExport.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QScrollArea;
class QSpinBox;

namespace ats::client {

class DataModule;
class ReportPageView;

// The preview of a prepared report: page navigation (also PgUp, PgDn, Home, End), zoom, print
// (Ctrl+P) and export to every format (the work off the window's thread, with progress shown).
class TfReportPreview final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfReportPreview)

public:
    TfReportPreview(DataModule& dataModule, std::shared_ptr<const reports::PreparedReport> report,
                    QWidget* parent = nullptr);
    ~TfReportPreview() override;

    ReportPageView* pageView() const noexcept { return m_view; }
    void print();
    // Exports to path in the format, off the window's thread; false when it could not start.
    void exportTo(reports::ExportFormat format, const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolBar();
    void showPage(int page);
    void chooseExport(reports::ExportFormat format);

    DataModule& m_dataModule;
    std::shared_ptr<const reports::PreparedReport> m_report;
    ReportPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
};

} // namespace ats::client
