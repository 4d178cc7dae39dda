#pragma once

#include <QMainWindow>

class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;

namespace ats::intake {
class LinePane;
}

namespace ats::collector {

// The collector's main window: the page "Reports" with the three panes (every line received, the
// lines stored, the lines not stored) between movable splitters, the status bar, the main menu
// and the tray icon's menu. It only shows: the desktop program wires its commands to the core.
class TfMain final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfMain)

public:
    static constexpr int kMinimumWidth = 437;
    static constexpr int kMinimumHeight = 478;

    explicit TfMain(QWidget* parent = nullptr);

    // The panes show these lines (the intake owns them).
    void setPanes(intake::LinePane& all, intake::LinePane& stored, intake::LinePane& failed);
    QListView* pane(int index) const { return m_panes[index]; }

    // The commands, by their component names.
    QAction* miConnectATS = nullptr;
    QAction* miAutoConnectATS = nullptr;
    QAction* miIncludeIncomingCall = nullptr;
    QAction* miIncludeNotAnsweredCall = nullptr;
    QAction* miMakeBeep = nullptr;
    QAction* miScanImportDir = nullptr;
    QAction* miSetupComPort = nullptr;
    QAction* miOthers = nullptr;
    QAction* miExit = nullptr;
    QAction* miAddLogFile = nullptr;
    QAction* miAbout = nullptr;
    QAction* miHelp = nullptr;
    QAction* miTrayClose = nullptr;
    QAction* miTrayConnectATS = nullptr;
    QAction* miTrayProperties = nullptr;
    QMenu* languagesMenu() const { return m_languages; }
    QMenu* trayMenu() const { return m_trayMenu; }
    // The five menu switches by item name, for the program to check and to write.
    QList<QAction*> menuSwitches() const;

    // Status bar: the link panel ("            Telnet" and its two lights), the exchange, a log
    // file that cannot be written, and the progress of a file import.
    void setLinkPanel(const QString& text, bool open);
    void flashReceiveLight();
    void setExchangePanel(const QString& text);
    void setLogProblem(const QString& text);
    void showImportProgress(const QString& text, int percent);
    void hideImportProgress();
    QString exchangePanelText() const;
    QString linkPanelText() const;
    QString logProblemText() const;
    bool importProgressShown() const;
    int importProgressValue() const;

    // The window's layout (geometry and splitters), as text for the ini file.
    QString layoutText() const;
    void restoreLayout(const QString& text);
    // Shows the first page.
    void showFirstPage();

    // While false the close box only reports closeBoxPressed (the program decides); once the
    // collector is closing, the window closes.
    void setClosing(bool closing) { m_closing = closing; }

signals:
    void closeBoxPressed();
    void hidden();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QAction* action(const QString& name, const QString& caption, bool checkable = false);
    // A toolbar button for a command of the menu bar: its texts and state follow the command.
    QAction* toolbarTwin(QAction* source, const QIcon& icon);

    QTabWidget* m_pages;
    QSplitter* m_splitter;
    QListView* m_panes[3] = {};
    QMenu* m_languages;
    QMenu* m_trayMenu;
    QLabel* m_linkPanel;
    QLabel* m_openLight;
    QLabel* m_receiveLight;
    QTimer* m_receiveTimer;
    QLabel* m_exchangePanel;
    QLabel* m_logProblem;
    QLabel* m_importText;
    QProgressBar* m_importProgress;
    bool m_closing = false;
};

} // namespace ats::collector
