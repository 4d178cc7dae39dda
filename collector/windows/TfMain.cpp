/*
 * Builds the main window's actions, menus, panes and status bar once, in the constructor, and
 * afterwards only changes what they show. Commands leave as QAction signals, and the window's own
 * events leave as closeBoxPressed() and hidden(); no command is carried out here. Lines reach the
 * panes through the models given to setPanes(), which each pane then follows by itself. The status
 * bar is driven by small setters, with one timer that puts the receive light out again. Closing
 * takes two steps: the close box is refused until setClosing(true) has been called.
 */
#include "collector/windows/TfMain.h"

#include "collector/intake/LinePane.h"
#include "collector/windows/ProgramIcon.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

namespace ats::collector {
namespace {

constexpr const char* kCaption = "ATS Ringtally - Logger (telnet-version)";

// The hints of the three panes, in the program's own words.
const char* const kPaneNames[3] = {"memLogAll", "memLogSuc", "memLogFail"};
// Same order as kPaneNames and m_panes: 0 all lines, 1 stored, 2 not stored. The hints are UTF-8
// and must be read with fromUtf8(), while the names are plain ASCII.
const char* const kPaneHints[3] = {
    "Здесь указываются все записи, полученные из АТС или текстового файла.\nДополнительно эти записи "
    "записываются в файл ats.log, но только при чтении с com-порта.",
    "Здесь указываются записи, успешно записанные в базу.",
    "Здесь указываются записи, не записанные в базу (ошибка, неправильная запись и т.п.).\nДополнительно эти "
    "записи записываются в файл ats_bad.log, но только при чтении с com-порта.",
};

// The fixed 10 by 10 size goes with the 5 px border radius in setLight(): half the side as radius
// turns the square label into a round lamp.
QLabel* light(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(10, 10);
    return l;
}

// Replaces the label's whole style sheet, so the border and shape have to be repeated with each
// colour.
void setLight(QLabel* light, const char* colour) {
    light->setStyleSheet(QStringLiteral("border-radius: 5px; border: 1px solid #555; background: %1;")
                             .arg(QLatin1String(colour)));
}

} // namespace

// Qt::CustomizeWindowHint switches off the default title bar buttons, so only the hints listed
// here apply. The minimize button is not among them.
TfMain::TfMain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                              Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TfMain"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(programIcon());
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(720, 560);

    // The menu "Settings" and the commands beside it.
    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->setObjectName(QStringLiteral("miSettings"));
    miConnectATS = action(QStringLiteral("miConnectATS"), QStringLiteral("&Connect to ATS"));
    miConnectATS->setIcon(themeIcon(QStringLiteral("network-wired"), QStyle::SP_DriveNetIcon));
    miAutoConnectATS =
        action(QStringLiteral("miAutoConnectATS"), QStringLiteral("&AutoConnect to ATS"), true);
    miIncludeIncomingCall =
        action(QStringLiteral("miIncludeIncomingCall"), QStringLiteral("Include &incoming call"), true);
    miIncludeNotAnsweredCall = action(QStringLiteral("miIncludeNotAnsweredCall"),
                                      QStringLiteral("Include &not answered call"), true);
    miMakeBeep = action(QStringLiteral("miMakeBeep"), QStringLiteral("Make &beep"), true);
    miScanImportDir =
        action(QStringLiteral("miScanImportDir"), QStringLiteral("AutoScan import &directory"), true);
    miSetupComPort = action(QStringLiteral("miSetupComPort"), QStringLiteral("Settup Com-port..."));
    miOthers = action(QStringLiteral("miOthers"), QStringLiteral("Others (Type of ATS and so on)..."));
    miOthers->setIcon(themeIcon(QStringLiteral("preferences-system"), QStyle::SP_FileDialogDetailedView));
    miExit = action(QStringLiteral("miExit"), QStringLiteral("&Exit"));
    settings->addAction(miConnectATS);
    settings->addSeparator();
    // The switches enter the menu in the order menuSwitches() returns them. The members it reads
    // must have been created by now.
    for (QAction* item : menuSwitches())
        settings->addAction(item);
    settings->addSeparator();
    settings->addAction(miSetupComPort);
    settings->addAction(miOthers);
    settings->addSeparator();
    settings->addAction(miExit);

    miAddLogFile = action(QStringLiteral("miAddLogFile"), QStringLiteral("Add &log-file..."));
    miAddLogFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menuBar()->addAction(miAddLogFile);
    m_languages = menuBar()->addMenu(QStringLiteral("Lan&guages"));
    m_languages->setObjectName(QStringLiteral("miLanguages"));
    miAbout = action(QStringLiteral("miAbout"), QStringLiteral("&About..."));
    menuBar()->addAction(miAbout);
    miHelp = action(QStringLiteral("miHelp"), QStringLiteral("&Help"));
    miHelp->setShortcut(QKeySequence::HelpContents);
    menuBar()->addAction(miHelp);

    auto* toolbar = addToolBar(QStringLiteral("Commands"));
    toolbar->setObjectName(QStringLiteral("tbMain"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The menu bar shows an action's icon instead of its text, so the commands that sit in the menu
    // bar itself reach the toolbar through twins with an icon.
    toolbar->addAction(miConnectATS);
    toolbar->addAction(
        toolbarTwin(miAddLogFile, themeIcon(QStringLiteral("document-open"), QStyle::SP_DialogOpenButton)));
    toolbar->addAction(miOthers);
    toolbar->addAction(
        toolbarTwin(miHelp, themeIcon(QStringLiteral("help-contents"), QStyle::SP_DialogHelpButton)));

    // The tray icon's menu belongs to the window (its texts are the window's).
    m_trayMenu = new QMenu(this);
    miTrayClose = action(QStringLiteral("miTrayClose"), QStringLiteral("&Close"));
    miTrayConnectATS = action(QStringLiteral("miTrayConnectATS"), QStringLiteral("Connect to &ATS"));
    miTrayProperties = action(QStringLiteral("miTrayProperties"), QStringLiteral("&Properties"));
    m_trayMenu->addAction(miTrayClose);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(miTrayConnectATS);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(miTrayProperties);
    // The default action is only a visual mark in the menu. Running it on a click on the tray icon
    // is left to the code that owns the icon.
    m_trayMenu->setDefaultAction(miTrayProperties);

    // The page "Reports" with the three panes.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcMain"));
    auto* reports = new QWidget(m_pages);
    reports->setObjectName(QStringLiteral("tsReports"));
    m_splitter = new QSplitter(Qt::Vertical, reports);
    m_splitter->setObjectName(QStringLiteral("spPanes"));
    m_splitter->setChildrenCollapsible(false);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    // Without Courier New the system's fixed-pitch font is taken, so that the columns of a log
    // line stay aligned.
    if (!QFontDatabase::hasFamily(fixed.family()))
        fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < 3; ++i) {
        auto* view = new QListView(m_splitter);
        view->setObjectName(QLatin1String(kPaneNames[i]));
        view->setToolTip(QString::fromUtf8(kPaneHints[i]));
        view->setFont(fixed);
        // The view measures one row and uses that size for all of them, which keeps long logs
        // quick. It relies on rows of equal height: one font and one text line per row.
        view->setUniformItemSizes(true);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_splitter->addWidget(view);
        // The index is the one pane() takes and setPanes() fills.
        m_panes[i] = view;
    }
    auto* reportsLayout = new QHBoxLayout(reports);
    reportsLayout->setContentsMargins(4, 4, 4, 4);
    reportsLayout->addWidget(m_splitter);
    m_pages->addTab(reports, QStringLiteral("Reports"));
    setCentralWidget(m_pages);

    // The status bar.
    auto* linkBox = new QWidget(this);
    linkBox->setObjectName(QStringLiteral("sbLink"));
    linkBox->setToolTip(QString::fromUtf8("COM-порт и его состояние"));
    m_linkPanel = new QLabel(linkBox);
    m_linkPanel->setObjectName(QStringLiteral("lbLinkPanel"));
    m_openLight = light(linkBox, QStringLiteral("lbOpenLight"));
    m_receiveLight = light(linkBox, QStringLiteral("lbReceiveLight"));
    // Both lights start in their dark "off" colours. setLinkPanel() and the receive timer below
    // use the same two values, so change them together.
    setLight(m_openLight, "#2f3b2f");
    setLight(m_receiveLight, "#3b2f2f");
    auto* linkLayout = new QHBoxLayout(linkBox);
    linkLayout->setContentsMargins(2, 0, 2, 0);
    linkLayout->addWidget(m_openLight);
    linkLayout->addWidget(m_receiveLight);
    linkLayout->addWidget(m_linkPanel);
    linkBox->setMinimumWidth(70);
    statusBar()->addWidget(linkBox);
    m_exchangePanel = new QLabel(this);
    m_exchangePanel->setObjectName(QStringLiteral("lbExchangePanel"));
    m_exchangePanel->setToolTip(QString::fromUtf8("Тип АТС"));
    statusBar()->addWidget(m_exchangePanel, 1);
    m_logProblem = new QLabel(this);
    m_logProblem->setObjectName(QStringLiteral("lbLogProblem"));
    m_logProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until setLogProblem() gets a text; an empty label would still take its share of the
    // bar.
    m_logProblem->setVisible(false);
    statusBar()->addWidget(m_logProblem, 1);
    m_importText = new QLabel(this);
    m_importText->setObjectName(QStringLiteral("lbImport"));
    m_importProgress = new QProgressBar(this);
    m_importProgress->setObjectName(QStringLiteral("pbImport"));
    // showImportProgress() passes a percentage, so the range must stay 0 to 100: QProgressBar
    // ignores a value outside its range.
    m_importProgress->setRange(0, 100);
    m_importProgress->setMaximumWidth(160);
    // Permanent widgets sit at the right end and are not covered by the status bar's temporary
    // messages.
    statusBar()->addPermanentWidget(m_importText);
    statusBar()->addPermanentWidget(m_importProgress);
    hideImportProgress();

    // Puts the receive light out 150 ms after the last flash. Being single-shot, it runs only when
    // flashReceiveLight() starts it.
    m_receiveTimer = new QTimer(this);
    m_receiveTimer->setSingleShot(true);
    m_receiveTimer->setInterval(150);
    connect(m_receiveTimer, &QTimer::timeout, this, [this] { setLight(m_receiveLight, "#3b2f2f"); });
}

// Creates a command owned by the window. Nothing is connected here: the caller stores it in its
// member and the program attaches the handler.
QAction* TfMain::action(const QString& name, const QString& caption, bool checkable) {
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    item->setCheckable(checkable);
    return item;
}

// Makes a second action that mirrors the source and passes clicks on to it, so handlers need to be
// attached to the source alone. The icon goes only to the twin; on the source it would replace the
// text in the menu bar.
QAction* TfMain::toolbarTwin(QAction* source, const QIcon& icon) {
    auto* twin = new QAction(icon, QString(), this);
    const auto follow = [source, twin] {
        twin->setText(source->text());
        twin->setEnabled(source->isEnabled());
        twin->setToolTip(source->toolTip().isEmpty() ? QString(source->text()).remove(u'&')
                                                     : source->toolTip());
    };
    // Copies the present state at once, since changed() reports only later changes.
    follow();
    // A new language or a disabled command reaches the twin this way. follow() alters only the
    // twin, so it does not set off the source's changed() again. With the twin as context the
    // connection ends when either action is destroyed.
    connect(source, &QAction::changed, twin, follow);
    connect(twin, &QAction::triggered, source, &QAction::trigger);
    return twin;
}

// The members are read at the time of the call, so they must exist by then. The constructor uses
// this order for the Settings menu.
QList<QAction*> TfMain::menuSwitches() const {
    return {miAutoConnectATS, miIncludeIncomingCall, miIncludeNotAnsweredCall, miMakeBeep, miScanImportDir};
}

// Attaches one model to each pane and sets up its scrolling. Each call adds a timer and a
// connection per pane, so it is meant to be called once. The models are not owned here.
void TfMain::setPanes(intake::LinePane& all, intake::LinePane& stored, intake::LinePane& failed) {
    intake::LinePane* models[3] = {&all, &stored, &failed};
    for (int i = 0; i < 3; ++i) {
        QListView* view = m_panes[i];
        view->setModel(models[i]);
        // The newest line stays in sight. Scrolling lays the view out at once, so lines that arrive
        // together (an import) scroll it once, when the window next gets to draw.
        auto* scroll = new QTimer(view);
        scroll->setSingleShot(true);
        // An interval of 0 fires when control returns to the event loop. If 500 rows are inserted
        // one by one before that, the first starts the timer, the other 499 find it active, and
        // the view scrolls once.
        scroll->setInterval(0);
        connect(scroll, &QTimer::timeout, view, &QAbstractItemView::scrollToBottom);
        // The timer is the context object and a child of the view, so the connection goes away
        // with the pane even if the model lives longer.
        connect(models[i], &QAbstractItemModel::rowsInserted, scroll, [scroll] {
            if (!scroll->isActive())
                scroll->start();
        });
    }
}

void TfMain::setLinkPanel(const QString& text, bool open) {
    m_linkPanel->setText(text);
    setLight(m_openLight, open ? "#20c020" : "#2f3b2f");
}

// start() on a running timer begins the 150 ms anew. With data at 0, 100 and 200 ms the light
// stays on without a break and goes out at 350 ms.
void TfMain::flashReceiveLight() {
    setLight(m_receiveLight, "#e02020");
    m_receiveTimer->start();
}

void TfMain::setExchangePanel(const QString& text) {
    m_exchangePanel->setText(text);
}

// An empty text clears the problem and hides the label. The text is repeated as the tooltip
// because the bar may be too narrow to show all of it.
void TfMain::setLogProblem(const QString& text) {
    m_logProblem->setText(text);
    m_logProblem->setToolTip(text);
    m_logProblem->setVisible(!text.isEmpty());
}

// May be called repeatedly during an import: it shows both widgets again if hidden and moves the
// bar only when the percentage has changed.
void TfMain::showImportProgress(const QString& text, int percent) {
    m_importText->setText(text);
    m_importText->setVisible(true);
    m_importProgress->setVisible(true);
    if (m_importProgress->value() != percent)
        m_importProgress->setValue(percent);
}

void TfMain::hideImportProgress() {
    m_importText->setVisible(false);
    m_importProgress->setVisible(false);
    // Back to 0, so that the next import does not start with the bar of the last one.
    m_importProgress->setValue(0);
}

QString TfMain::exchangePanelText() const {
    return m_exchangePanel->text();
}

QString TfMain::linkPanelText() const {
    return m_linkPanel->text();
}

QString TfMain::logProblemText() const {
    return m_logProblem->text();
}

bool TfMain::importProgressShown() const {
    // isHidden() reads the bar's own flag. isVisible() would also be false while the whole window
    // is hidden, although an import is being shown.
    return !m_importProgress->isHidden();
}

int TfMain::importProgressValue() const {
    return m_importProgress->value();
}

// Two Base64 texts joined by a space. Base64 contains no space, so restoreLayout() can split them
// without ambiguity.
QString TfMain::layoutText() const {
    return QString::fromLatin1(saveGeometry().toBase64()) + u' ' +
           QString::fromLatin1(m_splitter->saveState().toBase64());
}

// Takes the text from layoutText(). Anything but two parts, or a geometry Qt refuses, falls
// through to centring. The geometry goes first because the splitter divides the height the window
// then has.
void TfMain::restoreLayout(const QString& text) {
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() == 2 && restoreGeometry(QByteArray::fromBase64(parts[0].toLatin1()))) {
        m_splitter->restoreState(QByteArray::fromBase64(parts[1].toLatin1()));
        return;
    }
    // No layout kept yet: centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfMain::showFirstPage() {
    m_pages->setCurrentIndex(0);
}

// Handles the close box and also close() called by the program. Unless setClosing(true) came
// first, the event is refused, the window stays, and whoever listens to closeBoxPressed() decides
// what happens.
void TfMain::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    event->ignore();
    emit closeBoxPressed();
}

// The base class handles the event before listeners hear of it. Qt also sends a hide event when
// the window system minimizes the window, so hidden() is not limited to calls of hide().
void TfMain::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    emit hidden();
}

} // namespace ats::collector
