/*
 * Builds the main window and ties its menus, call log, reports, maintenance actions and tray icon
 * to one data module. The build steps depend on their order, since later ones use members and
 * named menu items made by earlier ones. After that, a menu choice opens a modal window or goes to
 * the object that does the work. The lock has its own state in m_locked, m_unlockAsking and
 * m_unlockRefused: lock minimises the window, and attempts to bring it back lead to askUnlock
 * until the password is accepted.
 */
#include "client/windows/TfMain.h"

#include "client/core/DataModule.h"
#include "client/core/LoginService.h"
#include "client/core/MainWindowRules.h"
#include "client/reports/LogReportData.h"
#include "client/reports/ReportTexts.h"
#include "client/windows/CallLogBrowser.h"
#include "client/windows/DataGrid.h"
#include "client/windows/LogFilterPanel.h"
#include "client/windows/MaintenanceActions.h"
#include "client/windows/ReportMenus.h"
#include "client/windows/TfAbout.h"
#include "client/windows/TfSettings.h"
#include "client/windows/TfUsers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

namespace ats::client {

TfMain::TfMain(DataModule& dataModule, LoginPrompt& prompt, QWidget* parent)
    : QMainWindow(parent), m_dataModule(dataModule), m_prompt(prompt),
      m_maintenance(new MaintenanceActions(dataModule, this, m_translator)) {
    setObjectName(QStringLiteral("TfMain"));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    setWindowTitle(mainCaption(m_dataModule.qryPS()));
    // Room for the filter panel in one piece, within the screen.
    QSize size(1280, 820);
    // Width and height are limited separately: with 1366 by 728 available, 1280 by 820 becomes
    // 1280 by 728.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);

    // buildMenus comes first because it makes the items that applyRights and buildCallLog look up,
    // as well as m_reportMenus and m_miLanguage. wireReports and retranslate need m_callLog, and
    // retranslate also needs the language group, so it runs last, over the complete window.
    buildMenus();
    buildStatusBar();
    applyRights();
    buildLanguageMenu();
    applyTrayIcon();
    buildCallLog();
    wireReports();
    retranslate();

    connect(&m_dataModule, &DataModule::newRecordsInLog, this, &TfMain::setStatusNote);
    // Connected at the end, so that a change of language cannot reach retranslate before the call
    // log and the language group exist.
    connect(&m_dataModule, &DataModule::languageChanged, this, &TfMain::retranslate);
}

TfMain::~TfMain() = default;

// Runs the reports asked for on the command line, using the window's own call log as the source.
// Without such a request it returns a default outcome. Dates that applyDates rejects, or a log
// that does not open, end in skipRest, and no report is run.
reports::UnattendedOutcome TfMain::runCommandLineReports() {
    reports::CommandLineReport run(m_dataModule);
    if (!run.wanted())
        return {};
    // The period goes to the filter panel, as if typed there; the log is then opened through the
    // grid with every other filter at "all", and its rows in the grid's order are what the report
    // prints.
    reports::LogFilter period;
    // applyDates starts from the period that the panel holds now.
    period.dateBegin = m_callLog->filter().dateBegin;
    period.dateEnd = m_callLog->filter().dateEnd;
    if (!run.applyDates(period))
        return run.skipRest(QString());
    CallLogFilter filter;
    filter.dateBegin = period.dateBegin;
    filter.dateEnd = period.dateEnd;
    // Runs start (when given) and waits for the log query under way; true when it opened the log.
    const auto awaitQuery = [this](const std::function<void()>& start) {
        QEventLoop loop;
        bool ok = false;
        // The handler is connected before start is called, so a query that ends within start still
        // sets ok. In that case the loop must not be entered, as its quit has already passed and
        // nothing would end it; hence the test of isQueryRunning before exec.
        const auto finished = connect(m_callLog, &CallLogBrowser::queryFinished, &loop, [&](bool done) {
            ok = done;
            loop.quit();
        });
        if (start)
            start();
        if (m_callLog->isQueryRunning())
            loop.exec();
        // The handler writes to the local variable ok, so it is removed before that goes out of
        // scope.
        disconnect(finished);
        return ok;
    };
    // Waiting for this query first keeps its queryFinished from being taken for that of the query
    // started below. The result is not used: if the query has already ended, no signal comes and
    // awaitQuery returns false.
    awaitQuery(nullptr); // the log the window opened as it was made
    m_callLog->filterPanel()->setFilter(filter);
    const bool opened = awaitQuery([this] { m_callLog->runQuery(); });
    if (!opened)
        return run.skipRest(reports::reportMessage(reports::rt::LogNotOpened));
    auto rows = std::make_shared<const reports::ReportDataset>(
        reports::callLogDataset(m_callLog->model().callLog(), m_callLog->shownRows()));
    return run.run(reports::logFilterOf(m_callLog->currentParams()), std::move(rows));
}

QAction* TfMain::addItem(QMenu* menu, const char* objectName, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromUtf8(objectName));
    return item;
}

void TfMain::notAvailable(const QAction* item) {
    // The text is read when the item is chosen, so the message names it as the menu shows it at
    // that moment.
    m_dataModule.showMessage(errors::MessageKind::Information,
                             m_dataModule.message(msg::RSNotAvailableYet).arg(item->text()));
}

void TfMain::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mmMain"));
    // Items whose functions come with later parts of the program tell so when chosen.
    auto later = [this](QAction* item) {
        connect(item, &QAction::triggered, this, [this, item] { notAvailable(item); });
        return item;
    };

    // The object names serve as keys: applyRights, buildCallLog and editMode find items by them
    // with findChild, so a name changed here must be changed there too.
    QMenu* miSettings = bar->addMenu(QStringLiteral("Настройки"));
    miSettings->setObjectName(QStringLiteral("miSettings"));
    QAction* miReferences = addItem(miSettings, "miReferences", QStringLiteral("Справочники"));
    miReferences->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system")));
    // The lambda drops the checked argument of triggered and leaves both parameters of
    // openSettings at their defaults.
    connect(miReferences, &QAction::triggered, this, [this] { openSettings(); });
    QMenu* miInterface = miSettings->addMenu(QStringLiteral("Интерфейс"));
    miInterface->setObjectName(QStringLiteral("miInterface"));
    QAction* miFiltrs = addItem(miInterface, "miFiltrs", QStringLiteral("Панель фильтров"));
    miFiltrs->setShortcut(QKeySequence(Qt::Key_F2));
    miFiltrs->setCheckable(true);
    miFiltrs->setChecked(true);
    QAction* miAccessSettings = addItem(miSettings, "miAccessSettings", QStringLiteral("Настройки доступа"));
    miAccessSettings->setIcon(QIcon::fromTheme(QStringLiteral("system-users")));
    connect(miAccessSettings, &QAction::triggered, this, &TfMain::openAccessSettings);

    // Created between the two menus because a menu bar shows its entries in the order in which
    // they are added.
    m_reportMenus = new ReportMenus(m_dataModule, bar, this, m_translator);

    QMenu* miMaintenance = bar->addMenu(QStringLiteral("Обслуживание базы"));
    miMaintenance->setObjectName(QStringLiteral("miMaintenance"));
    connect(addItem(miMaintenance, "miBackup", QStringLiteral("Создать резервную копию базы...")),
            &QAction::triggered, m_maintenance, &MaintenanceActions::miBackupClick);
    connect(addItem(miMaintenance, "miDeleteRecords", QStringLiteral("Удаление записей...")),
            &QAction::triggered, m_maintenance, &MaintenanceActions::miDeleteRecordsClick);
    connect(addItem(miMaintenance, "miExportLog", QStringLiteral("Экспорт всего лога в текстовый файл...")),
            &QAction::triggered, m_maintenance, &MaintenanceActions::miExportLogClick);
    QAction* miEditMode = addItem(miMaintenance, "miEditMode", QStringLiteral("Режим редактирования лога"));
    miEditMode->setCheckable(true);
    connect(miEditMode, &QAction::toggled, this, &TfMain::editModeChanged);

    m_miLanguage = bar->addMenu(QStringLiteral("Язык"));
    m_miLanguage->setObjectName(QStringLiteral("miLanguage"));

    QAction* miAbout = bar->addAction(QStringLiteral("О программе..."));
    miAbout->setObjectName(QStringLiteral("miAbout"));
    connect(miAbout, &QAction::triggered, this, &TfMain::miAboutClick);
    QAction* miHelp = bar->addAction(QStringLiteral("Помошь"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    later(miHelp);
    QAction* miLock = bar->addAction(QStringLiteral("Блокировка"));
    miLock->setObjectName(QStringLiteral("miLock"));
    connect(miLock, &QAction::triggered, this, &TfMain::miLockClick);
}

void TfMain::buildCallLog() {
    m_callLog = new CallLogBrowser(m_dataModule, *this, [this] { clearStatusNote(); });
    QAction* miFiltrs = findChild<QAction*>(QStringLiteral("miFiltrs"));
    QDockWidget* dock = m_callLog->filterDock();
    // The item and the dock follow each other: toggling the item shows or hides the dock, and a
    // change of the dock sets the item. This does not go round in circles, because setChecked
    // emits nothing when the value stays the same.
    connect(miFiltrs, &QAction::toggled, dock, &QDockWidget::setVisible);
    // The signal's argument is ignored because it is also false when the dock is merely out of
    // sight, for example behind another tab. isHidden tells whether the dock itself was hidden.
    connect(dock, &QDockWidget::visibilityChanged, miFiltrs, [this, dock, miFiltrs](bool) {
        // Hidden with its close button or by F2; a minimised window keeps the item as it was.
        if (!isMinimized())
            miFiltrs->setChecked(!dock->isHidden());
    });
    miFiltrs->setChecked(!dock->isHidden());

    // The frequent commands as icons above the filter panel.
    auto* tools = new QToolBar(QStringLiteral("Панель инструментов"), this);
    tools->setObjectName(QStringLiteral("tbMain"));
    tools->setMovable(false);
    tools->setIconSize(QSize(22, 22));
    addToolBar(Qt::TopToolBarArea, tools);
    tools->addAction(m_callLog->runAction());
    tools->addAction(m_callLog->printAction());
    tools->addAction(m_callLog->exportAction());
    tools->addSeparator();
    miFiltrs->setIcon(QIcon::fromTheme(QStringLiteral("view-filter"),
                                       style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    tools->addAction(miFiltrs);
    QAction* miReferences = findChild<QAction*>(QStringLiteral("miReferences"));
    // Replaces the icon from buildMenus with one that has a fallback for systems whose theme lacks
    // it, since the tool bar shows this item as well.
    miReferences->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system"),
                                           style()->standardIcon(QStyle::SP_FileDialogListView)));
    tools->addAction(miReferences);
    QAction* miEditMode = findChild<QAction*>(QStringLiteral("miEditMode"));
    // This second connection to the item is made here and not in buildMenus, because m_callLog
    // does not exist there yet.
    connect(miEditMode, &QAction::toggled, m_callLog, &CallLogBrowser::setEditMode);
    m_callLog->setSettingsOpener([this](SettingsPage page, const QVariant& key) { openSettings(page, key); });
    // "Удаление записей..." starts at the panel's period.
    m_maintenance->setPeriodSource([this] {
        const CallLogFilter& filter = m_callLog->filter();
        return MaintenanceActions::Period{filter.dateBegin, filter.dateEnd};
    });
}

void TfMain::wireReports() {
    // The reports read the filter panel and, as MAIN_frxList1, the grid's rows.
    m_reportMenus->setFilterSource([this] { return reports::logFilterOf(m_callLog->currentParams()); });
    // Handed over as a function and not as rows, because the log changes with each query and the
    // rows have to be those of the moment when they are asked for.
    m_reportMenus->setLogSource([this] {
        return std::make_shared<const reports::ReportDataset>(
            reports::callLogDataset(m_callLog->model().callLog(), m_callLog->shownRows()));
    });
    // The print button and Ctrl+P.
    connect(m_callLog, &CallLogBrowser::printRequested, this, &TfMain::printLog);
}

void TfMain::printLog() {
    // A print request does not have to come through the action, so its enabled state is checked
    // here as well.
    if (!m_callLog->printAction()->isEnabled())
        return;
    // The current call is remembered by its id, so that moveToCall can return to it after
    // printing. Painting of the grid stays off until then, which hides any movement in between;
    // leaving it off would freeze the grid, so the last line must be reached.
    const std::int64_t current = m_callLog->currentId();
    auto rows = std::make_shared<const reports::ReportDataset>(
        reports::callLogDataset(m_callLog->model().callLog(), m_callLog->shownRows()));
    QWidget* grid = m_callLog->grid();
    grid->setUpdatesEnabled(false);
    m_reportMenus->printLog(std::move(rows));
    m_callLog->moveToCall(current);
    grid->setUpdatesEnabled(true);
}

void TfMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbMain"));
    m_statusInfo = new QLabel(QStringLiteral("ATS Ringtally"), bar);
    m_statusInfo->setObjectName(QStringLiteral("lbStatusInfo"));
    // The fixed width keeps the note beside it at the same place; the note's stretch of 1 gives it
    // the rest of the bar.
    m_statusInfo->setFixedWidth(450);
    m_statusNote = new QLabel(bar);
    m_statusNote->setObjectName(QStringLiteral("lbStatusNote"));
    QFont bold = m_statusNote->font();
    bold.setBold(true);
    m_statusNote->setFont(bold);
    bar->addWidget(m_statusInfo);
    bar->addWidget(m_statusNote, 1);
}

// The answer comes from the item's check mark, so there is no second flag to keep in step. Without
// the item it is false.
bool TfMain::editMode() const {
    const QAction* item = findChild<QAction*>(QStringLiteral("miEditMode"));
    return item != nullptr && item->isChecked();
}

QString TfMain::statusNote() const {
    return m_statusNote->text();
}

void TfMain::setStatusNote(const QString& text) {
    m_statusNote->setText(text);
}

void TfMain::clearStatusNote() {
    m_statusNote->clear();
}

void TfMain::applyRights() {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    // With nobody logged in, a default MainMenuState decides. The rights act in two ways: the
    // access settings item disappears, while the maintenance items stay visible but disabled.
    const MainMenuState state = user ? mainMenuState(*user) : MainMenuState{};
    auto item = [this](const char* name) { return findChild<QAction*>(QString::fromUtf8(name)); };
    item("miAccessSettings")->setVisible(state.accessSettingsVisible);
    m_reportMenus->setCanEdit(state.editReportsVisible);
    for (const char* name : {"miBackup", "miDeleteRecords", "miExportLog", "miEditMode"})
        item(name)->setEnabled(state.maintenanceEnabled);
}

void TfMain::buildLanguageMenu() {
    // Starts afresh, so that a repeated call does not double the entries: clear deletes the
    // actions that belong to the menu, and the group is replaced by a new one.
    m_miLanguage->clear();
    delete m_languageGroup;
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    const QString current = m_dataModule.language().name();
    for (const QString& name : m_dataModule.language().available()) {
        QAction* item = m_miLanguage->addAction(name);
        // Not translated: a language is named by its own file.
        item->setObjectName(QStringLiteral("miLang_") + name);
        item->setCheckable(true);
        item->setChecked(name.compare(current, Qt::CaseInsensitive) == 0);
        m_languageGroup->addAction(item);
        // triggered answers to the user's choice and not to setChecked, so the marks set here and
        // in retranslate do not select a language again. The name is captured by value, as the
        // loop variable ends with its pass.
        connect(item, &QAction::triggered, this, [this, name] { m_dataModule.selectLanguage(name); });
    }
}

void TfMain::retranslate() {
    m_translator.setLanguage(m_dataModule.language().language());
    m_translator.translate(this);
    m_callLog->filterPanel()->translateAllEntries(m_translator.language(), "TfMain");
    // The report engine's texts, also those of reports laid out off the window's thread.
    reports::useReportLanguage([this](const char* key) {
        return m_dataModule.language().language().value("ReportMessages", key);
    });
    // The marks are taken from the language in use and not from the item clicked, so they are also
    // right when the language was changed elsewhere. Comparing the items' texts works because
    // those texts are the language names.
    const QString current = m_dataModule.language().name();
    for (QAction* item : m_languageGroup->actions())
        item->setChecked(item->text().compare(current, Qt::CaseInsensitive) == 0);
}

void TfMain::openSettings(std::optional<SettingsPage> page, const QVariant& key) {
    TfSettings window(m_dataModule, this);
    // exec returns only when the settings window closes; through this signal the icon appears or
    // goes while it is still open.
    connect(&window, &TfSettings::trayIconSwitched, this, &TfMain::setTrayIconShown);
    window.openOn(page, key);
    window.exec();
}

void TfMain::openAccessSettings() {
    // The menu item is hidden for other groups; the editor checks the right again itself.
    TfUsers window(m_dataModule, this);
    // When load fails, the window is not opened at all.
    if (!window.load())
        return;
    window.exec();
}

// Switching off only hides the icon, and switching on again shows the same one. If there is none
// yet, applyTrayIcon makes it, and that method reads the setting itself, so the setting must
// already be on in the data module when this is called with true.
void TfMain::setTrayIconShown(bool shown) {
    if (!shown) {
        if (m_trayIcon != nullptr)
            m_trayIcon->hide();
        return;
    }
    if (m_trayIcon != nullptr)
        m_trayIcon->show();
    else
        applyTrayIcon();
}

void TfMain::applyTrayIcon() {
    // m_trayIcon is not set on this way out, so code that uses it has to test for null. Past this
    // line a new icon is made on every call; the callers therefore come here only while there is
    // none.
    if (!m_dataModule.settings().cbShowTrayIcon_Checked || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setToolTip(QStringLiteral("ATS Ringtally"));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmTray"));
    QAction* show = addItem(menu, "miTrayShow", QStringLiteral("Показать тарификатор"));
    QAction* quit = addItem(menu, "miTrayExit", QStringLiteral("Выход"));
    connect(show, &QAction::triggered, this, &TfMain::requestRestore);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    menu->setDefaultAction(show);
    m_trayIcon->setContextMenu(menu);
    // A double click can arrive as Trigger followed by DoubleClick. The second call then only
    // raises the window again or, while the password is being asked for, returns from askUnlock at
    // once.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            requestRestore();
    });
    m_trayIcon->show();
}

bool TfMain::trayIconShown() const {
    return m_trayIcon != nullptr && m_trayIcon->isVisible();
}

void TfMain::miAboutClick() {
    TfAbout about(m_dataModule, this);
    // The box is made anew for each showing, after the main window was translated, so it has to be
    // translated separately.
    m_translator.translate(&about);
    about.exec();
}

void TfMain::miLockClick() {
    lock();
}

void TfMain::lock() {
    m_locked = true;
    // Cleared so that the first question after locking does not report a refusal left from an
    // earlier one.
    m_unlockRefused = false;
    showMinimized();
}

void TfMain::requestRestore() {
    // While locked, a wish to restore becomes the password question. On success askUnlock calls
    // this method again with m_locked cleared, and the window is then shown.
    if (m_locked) {
        askUnlock();
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

void TfMain::askUnlock() {
    // A call queued by changeEvent may arrive when the window is already unlocked, and another may
    // come in while the prompt is open; neither may open a second prompt.
    if (!m_locked || m_unlockAsking)
        return;
    m_unlockAsking = true;
    // The window goes back to minimised before the question, so that its contents stay out of
    // sight until the password is accepted.
    if (!(windowState() & Qt::WindowMinimized))
        showMinimized();
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    const QString name = user ? user->userName : QString();
    const std::optional<QString> password = m_prompt.askUnlockPassword(name, m_unlockRefused);
    LoginService login(m_dataModule);
    if (password && login.unlockCheck(name, *password)) {
        // The flags are cleared before requestRestore because showing the window changes its
        // state: with m_locked still set, requestRestore would come back here and changeEvent
        // would ask again.
        m_locked = false;
        m_unlockRefused = false;
        m_unlockAsking = false;
        requestRestore();
        return;
    }
    // A password that was given but not accepted sets this to true, and the next prompt is told
    // so; a prompt that returned none leaves it false. Either way the window stays locked, and the
    // question returns only with the next attempt to restore it.
    m_unlockRefused = password.has_value();
    m_unlockAsking = false;
}

void TfMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Both reactions below are posted with a zero timer, so that they run after this state change
    // has been dealt with and do not change the window in the middle of it. A locked window that
    // is minimised takes the second branch like any other, and the icon then leads back through
    // requestRestore.
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (m_locked && !minimized) {
        // Restored by the window manager or the task bar: back to minimised, and ask.
        QTimer::singleShot(0, this, &TfMain::askUnlock);
    } else if (minimized && trayIconShown()) {
        // With the notification-area icon the task-bar button goes while minimised.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

} // namespace ats::client
