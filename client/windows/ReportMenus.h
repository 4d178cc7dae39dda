#pragma once

#include "client/reports/LogReportData.h"
#include "client/reports/ReportFolder.h"
#include "client/windows/TfReportDesigner.h"
#include "client/windows/TfReportPreview.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QMenuBar;
class QProgressDialog;
class QWidget;

namespace ats::lang {
class Translator;
}

namespace ats::client {

class DataModule;

// Lays a report out off the window's thread: the work reads only what it is handed (inputs'
// runQuery is replaced by one over an attachment of the work's own when the template has queries).
// done follows on context's thread with the report, or with the failure (ReportCancelled when
// inputs.progress stopped it).
void prepareReportOffThread(
    DataModule& dataModule, QObject* context, std::shared_ptr<const reports::ReportTemplate> layout,
    reports::ReportInputs inputs,
    std::function<void(std::shared_ptr<const reports::PreparedReport>, std::exception_ptr)> done);

// The two report menus, "Отчеты" (banded templates) and "Отчеты (пред.версия)" (plain text ones),
// built from the report folder's menu tree, each with its own design mode; and the print of the
// call log with the fixed template.
class ReportMenus final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportMenus)

public:
    enum Kind { Banded = 0, PlainText = 1 };

    // Adds both menus to the bar. The window is the parent of the previews and designers, which
    // the translator puts into the window's language.
    ReportMenus(DataModule& dataModule, QMenuBar* bar, QWidget* window, const lang::Translator& translator);
    ~ReportMenus() override;

    // The filter panel's values for the report variables.
    void setFilterSource(std::function<reports::LogFilter()> source) { m_filter = std::move(source); }
    // The call log's rows (MAIN_frxList1), while the main window has them.
    void setLogSource(std::function<std::shared_ptr<const reports::ReportDataset>()> source) {
        m_log = std::move(source);
    }

    // Right 7: "Редактировать отчёты" in both menus.
    void setCanEdit(bool canEdit);
    // Reads the report folder again ("Перечитать список").
    void rebuild(Kind kind);

    QMenu* menu(Kind kind) const { return m_menus[kind].menu; }
    bool designMode(Kind kind) const { return m_menus[kind].designMode; }
    void setDesignMode(Kind kind, bool on);

    // A report item: loads the template; a fault is told with its line. In design mode opens the
    // designer, else lays the report out and shows its preview.
    void openTemplate(Kind kind, const QString& path);
    // The print of the call log: the fixed template with the log's rows as frxDBDataset1, in the
    // designer when "Отчеты" is in design mode.
    void printLog(std::shared_ptr<const reports::ReportDataset> rows);

    // A report is being laid out (its progress shows).
    bool isPreparing() const { return !m_progress.isNull(); }
    // The window opened last (for tests and screenshots).
    TfReportPreview* lastPreview() const { return m_lastPreview; }
    TfReportDesigner* lastDesigner() const { return m_lastDesigner; }

    reports::ReportInputs inputs(std::shared_ptr<const reports::ReportDataset> printRows = nullptr) const;

signals:
    // A prepared report's preview is on screen.
    void previewShown(TfReportPreview* preview);

private:
    struct MenuState {
        QMenu* menu = nullptr;
        QString extension;
        bool designMode = false;
    };

    QString reportFolder() const;
    void fill(Kind kind, QMenu* menu, const std::vector<reports::ReportMenuNode>& nodes);
    void show(const QString& path, std::shared_ptr<const reports::ReportDataset> printRows, Kind kind);
    // Lays the report out off the window's thread, with its progress shown (and a way to cancel),
    // then shows its preview; a failure is told.
    void prepareAndShow(std::shared_ptr<const reports::ReportTemplate> layout, const QString& path,
                        reports::ReportInputs inputs);

    DataModule& m_dataModule;
    QWidget* m_window;
    const lang::Translator& m_translator;
    MenuState m_menus[2];
    bool m_canEdit = false;
    bool m_translateOnRebuild = false;
    std::function<reports::LogFilter()> m_filter;
    std::function<std::shared_ptr<const reports::ReportDataset>()> m_log;
    QPointer<QProgressDialog> m_progress;
    QPointer<TfReportPreview> m_lastPreview;
    QPointer<TfReportDesigner> m_lastDesigner;
};

} // namespace ats::client
