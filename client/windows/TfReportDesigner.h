#pragma once

#include "client/reports/ReportEngine.h"

#include <QMainWindow>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTimer;

namespace ats::client {

class DataModule;
class ReportPageView;

// The template editor: the template's text on the left, a live preview on the right (rebuilt a
// moment after typing stops, or with F5), a fault shown with its line, save and save-as into the
// report folder.
class TfReportDesigner final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfReportDesigner)

public:
    using InputsSource = std::function<reports::ReportInputs()>;

    TfReportDesigner(DataModule& dataModule, QString path, QString reportFolder, InputsSource inputs,
                     QWidget* parent = nullptr);
    ~TfReportDesigner() override;

    QPlainTextEdit* editor() const noexcept { return m_editor; }
    ReportPageView* pageView() const noexcept { return m_view; }
    // The fault of the last refresh ("Строка 3: ..."); empty when the preview is current.
    QString problem() const;
    // Parses the text (a fault is shown at once) and lays the preview out again off the window's
    // thread; a layout still running for older text is cancelled and follows with the new one.
    void refresh();
    // A layout is running.
    bool isLayingOut() const noexcept;
    bool save();
    bool saveAs();

signals:
    // A template file was written (the menus read their folder again).
    void saved(const QString& path);
    // The preview shows a new layout of the text.
    void previewUpdated();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool writeTo(const QString& path);
    void markLine(int line);
    void showFault(int line, const QString& text);
    void layoutDone(std::shared_ptr<const reports::PreparedReport> prepared, std::exception_ptr failure);
    void updateTitle();

    DataModule& m_dataModule;
    QString m_path;
    QString m_reportFolder;
    InputsSource m_inputs;
    QPlainTextEdit* m_editor = nullptr;
    ReportPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_pages = nullptr;
    int m_problemLine = 0;
    QTimer* m_refreshTimer = nullptr;
    // The cancel flag of the layout running, if any; then whether the text changed meanwhile.
    std::shared_ptr<std::atomic<bool>> m_layoutCancel;
    bool m_refreshAgain = false;
};

} // namespace ats::client
