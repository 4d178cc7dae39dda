/*
 * Runs the collector as a desktop program. runDesktop blocks the stop signals, takes the instance
 * lock, builds DesktopProgram and then runs the event loop until an exit code is known.
 * DesktopProgram ties the main window to the core: window actions become core calls, while signals
 * from the intake and the links update the window. After construction, start() must run once to
 * start the core, fill the menus and texts, and put up either a tray icon or the window. The exit
 * code kept by endProgram also marks the program as over, and other methods test it before acting.
 */
#include "collector/windows/DesktopProgram.h"

#include "collector/config/CollectorConfig.h"
#include "collector/intake/Intake.h"
#include "collector/links/LinkManager.h"
#include "collector/service/InstanceLock.h"
#include "collector/windows/ProgramIcon.h"
#include "collector/windows/TfAbout.h"
#include "collector/windows/TfComPort.h"
#include "collector/windows/TfMain.h"
#include "collector/windows/TfSettingsSrv.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"
#include "shared/errors/ErrorTranslation.h"
#include "shared/lang/LanguageFile.h"
#include "shared/widgets/BoxText.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace ats::collector {
namespace {

constexpr int kLoginAttempts = 3;
constexpr std::string_view kLoginSection = "TfLogin";
constexpr std::string_view kLastUserName = "LastUserName";
constexpr std::string_view kLayoutKey = "Placement";

// The length is passed along, so the conversion does not stop at an embedded null character.
QString utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The order matters: the core receives this object as its host, so the window and m_ui are set up
// before it, and wireWindow() comes last because it connects to the core's intake and links.
DesktopProgram::DesktopProgram(std::filesystem::path programDir, std::string iniPath, DesktopUi* ui,
                               QObject* parent)
    : QObject(parent), m_programDir(std::move(programDir)), m_ui(ui) {
    m_window = std::make_unique<TfMain>();
    if (m_ui == nullptr) {
        // The display name is needed for the boxes before the core exists, so the settings are
        // read here separately. iniPath is moved into the core further down and must not be used
        // after that.
        config::CollectorConfig identity(m_programDir, iniPath);
        identity.readAtProgramStart();
        // The callbacks run at the time of use, so a dialog gets the main window as its parent
        // only while that window is visible.
        m_ownUi = std::make_unique<WidgetDesktopUi>(
            cnst::fromCp1251(identity.settings().service.displayName),
            [this]() -> QWidget* { return m_window->isVisible() ? m_window.get() : nullptr; },
            [this] { showAbout(); }, [this](QWidget* dialog) { m_translator.translate(dialog); });
        m_ui = m_ownUi.get();
    }
    m_core = std::make_unique<CollectorCore>(m_programDir, std::move(iniPath), CollectorCore::Mode::Desktop,
                                             *this);
    wireWindow();
}

// The event filter goes first because eventFilter() reaches into the core. The application object
// may already be gone here, hence the null test. closeCollector() or endOnStopSignal() may have
// called shutdown() before, so it has to bear a second call.
DesktopProgram::~DesktopProgram() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
    if (m_core)
        m_core->shutdown();
}

void DesktopProgram::wireWindow() {
    TfMain& w = *m_window;
    intake::Intake& intake = m_core->intake();
    links::LinkManager& links = m_core->links();
    w.setPanes(intake.memLogAll(), intake.memLogSuc(), intake.memLogFail());

    connect(w.miConnectATS, &QAction::triggered, this, [this] { m_core->links().connectCommand(); });
    connect(w.miTrayConnectATS, &QAction::triggered, this, [this] { m_core->links().connectCommand(); });
    // The object name of each switch is also its key in the settings: setMenuSwitch() stores under
    // it and afterStartup() reads it back. Renaming an action in the window therefore breaks the
    // link to its stored value.
    for (QAction* item : w.menuSwitches())
        connect(item, &QAction::toggled, this, [this, item](bool checked) {
            m_core->setMenuSwitch(item->objectName().toStdString(), checked);
        });
    connect(w.miSetupComPort, &QAction::triggered, this, &DesktopProgram::setupComPort);
    connect(w.miOthers, &QAction::triggered, this, [this] {
        TfSettingsSrv::showModal(m_window->isVisible() ? m_window.get() : nullptr, *m_core);
        m_window->setExchangePanel(m_core->statusText());
    });
    // "Exit" and the close box only hide the window here, which suits a collector living in the
    // tray; start() rewires both when there is no tray icon.
    connect(w.miExit, &QAction::triggered, this, &DesktopProgram::hideWindow);
    connect(w.miAddLogFile, &QAction::triggered, this, &DesktopProgram::addLogFile);
    connect(w.miAbout, &QAction::triggered, this, &DesktopProgram::showAbout);
    connect(w.miHelp, &QAction::triggered, this, &DesktopProgram::openHelp);
    connect(w.miTrayClose, &QAction::triggered, this, &DesktopProgram::closeCollector);
    connect(w.miTrayProperties, &QAction::triggered, this, &DesktopProgram::openWindow);
    connect(&w, &TfMain::closeBoxPressed, this, &DesktopProgram::hideWindow);
    // The layout is stored whenever the window hides, but not before openWindow() has restored it
    // once. Otherwise hiding a window that was never opened could replace the stored layout with
    // the initial one.
    connect(&w, &TfMain::hidden, this, [this] {
        if (m_layoutRestored)
            m_core->config().setWindowValue(config::kTfMain, kLayoutKey,
                                            m_window->layoutText().toStdString());
    });

    connect(&links, &links::LinkManager::connectCaptionChanged, this, &DesktopProgram::setConnectCaption);
    connect(&links, &links::LinkManager::stateChanged, this, &DesktopProgram::updateLinkState);
    connect(&links, &links::LinkManager::chunkReceived, &w, &TfMain::flashReceiveLight);
    // Closing the link by the connect command needs the login when it is required.
    links.setCloseApproval([this] { return !m_core->loginRequired() || login(); });

    connect(&intake, &intake::Intake::informationBox, this,
            [this](const QString& text) { m_ui->showBox(BoxKind::Information, text); });
    connect(&intake, &intake::Intake::focusRequested, this, [this](intake::LinePane* pane) {
        intake::Intake& in = m_core->intake();
        // The index follows the order given to setPanes(): 0 for all lines, 1 for the successful
        // ones, and 2 for whatever pane is left.
        const int index = pane == &in.memLogAll() ? 0 : pane == &in.memLogSuc() ? 1 : 2;
        if (m_window->isVisible())
            m_window->pane(index)->setFocus();
    });
    connect(&intake, &intake::Intake::importProgress, this, [this](qint64 done, qint64 size) {
        // Multiplying before dividing keeps the fraction: 512 of 2048 bytes gives 51200 / 2048 =
        // 25. An empty file counts as 100, which also avoids dividing by zero.
        const int percent = size > 0 ? static_cast<int>(done * 100 / size) : 100;
        m_window->showImportProgress(m_importText, percent);
    });
    // Installed on the application and not on the window, so that Esc is caught whichever widget
    // or dialog has the focus.
    QApplication::instance()->installEventFilter(this);
}

// Whether a tray icon appears depends on the argument, the setting and the desktop offering a
// tray. If one of them says no, the window opens at once and takes over the tray icon's role.
void DesktopProgram::start(bool useTray) {
    m_core->start();
    if (m_exitCode)
        return; // the start-up failed and has said why
    afterStartup();
    const bool trayWanted = useTray && m_core->config().settings().program.psShowTrayIcon;
    if (trayWanted && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(programIcon(), this);
        m_tray->setToolTip(m_window->windowTitle());
        // Only the double click and the context request have a meaning of their own; a single or
        // middle click is passed on as Other.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            trayClicked(reason == QSystemTrayIcon::DoubleClick ? TrayClick::LeftDoubleClick
                        : reason == QSystemTrayIcon::Context   ? TrayClick::RightButton
                                                               : TrayClick::Other);
        });
        m_tray->show();
    } else {
        // No notification area (or no tray icon wanted): the window is the only way to the collector,
        // so it shows now, and its close box and "Exit" end the collector instead of hiding it.
        disconnect(m_window.get(), &TfMain::closeBoxPressed, this, &DesktopProgram::hideWindow);
        // The hideWindow connection made in wireWindow() is removed first; with both in place, one
        // press would hide the window and also try to end the collector.
        connect(m_window.get(), &TfMain::closeBoxPressed, this, &DesktopProgram::closeCollector);
        disconnect(m_window->miExit, &QAction::triggered, this, &DesktopProgram::hideWindow);
        connect(m_window->miExit, &QAction::triggered, this, &DesktopProgram::closeCollector);
        // A refused or cancelled login leaves no way to reach the collector without a tray icon,
        // so the program ends with code 0.
        if (!openWindow())
            endProgram(0);
    }
}

// Needs a started core, because the language, the switches and the link kind are taken from it.
// start() calls it before the tray icon is created, as the icon's tooltip copies the translated
// window title.
void DesktopProgram::afterStartup() {
    buildLanguagesMenu();
    translate();
    // The check marks of the five switches from their settings.
    for (QAction* item : m_window->menuSwitches()) {
        // Without the blocker, setChecked() would emit toggled and the handler from wireWindow()
        // would send the value just read back to setMenuSwitch().
        const QSignalBlocker block(item);
        item->setChecked(m_core->config().menuSwitch(item->objectName().toStdString()));
    }
    m_window->miSetupComPort->setVisible(m_core->links().linkKind() == links::LinkKind::Serial);
    m_window->setExchangePanel(m_core->statusText());
    updateLinkState();
}

// Can be run again: clear() deletes the actions the menu owns, and the old group is deleted before
// a new exclusive one is made.
void DesktopProgram::buildLanguagesMenu() {
    QMenu* menu = m_window->languagesMenu();
    menu->clear();
    delete m_languageGroup;
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    const QString current = cnst::fromCp1251(m_core->config().settings().program.psProgramLanguage);
    for (const std::filesystem::path& file : lang::languageFiles(m_core->languageFolder())) {
        const QString name = lang::languageName(file);
        QAction* item = menu->addAction(name);
        item->setCheckable(true);
        // The stored name and the file name may differ in case and still match. If no file
        // matches, no language is checked.
        item->setChecked(name.compare(current, Qt::CaseInsensitive) == 0);
        m_languageGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, name] { chooseLanguage(name); });
    }
    // A disabled entry naming the searched folder stands in for an empty menu, so the user can see
    // where language files are expected.
    if (menu->isEmpty()) {
        QAction* none = menu->addAction(QStringLiteral("(no language files in %1)")
                                            .arg(QString::fromStdString(m_core->languageFolder().string())));
        none->setEnabled(false);
    }
}

void DesktopProgram::translate() {
    m_translator.setLanguage(m_core->language());
    m_translator.translate(m_window.get());
    // The connect captions follow the link's state, not the window's section.
    setConnectCaption(m_core->links().connectCaption());
    // The tooltip is a copy of the window title, so it has to be set again after the title has
    // been translated.
    if (m_tray != nullptr)
        m_tray->setToolTip(m_window->windowTitle());
}

// The name travels as CP1251 to the core. When it is rejected with invalid_argument, the reason is
// shown and the texts on screen stay as they were.
void DesktopProgram::chooseLanguage(const QString& name) {
    try {
        m_core->changeLanguage(cnst::toCp1251(name));
    } catch (const std::invalid_argument& error) {
        m_ui->showBox(BoxKind::Error, utf8(error.what()));
        return;
    }
    translate();
    // setChecked() emits toggled but not triggered, so marking the entry does not call
    // chooseLanguage() again.
    for (QAction* item : m_languageGroup->actions())
        if (item->text() == name)
            item->setChecked(true);
}

void DesktopProgram::setConnectCaption(const QString& caption) {
    m_window->miConnectATS->setText(caption);
    m_window->miTrayConnectATS->setText(caption);
}

void DesktopProgram::updateLinkState() {
    links::LinkManager& links = m_core->links();
    m_window->setLinkPanel(links.statusPanelText(), links.isOpen());
}

// Asks up to kLoginAttempts times; cancelling ends it at once with false. From the second attempt
// on, the dialog is told that the previous one failed.
bool DesktopProgram::login() {
    config::CollectorConfig& config = m_core->config();
    QString lastUser =
        cnst::fromCp1251(config.windowValue(kLoginSection, kLastUserName).value_or(std::string()));
    for (int attempt = 1; attempt <= kLoginAttempts; ++attempt) {
        const std::optional<LoginAnswer> answer = m_ui->askLogin(lastUser, attempt > 1);
        if (!answer)
            return false;
        // The trimmed name is what gets checked, stored and offered at the next attempt, while the
        // password is passed exactly as typed.
        lastUser = answer->userName.trimmed();
        if (m_core->checkLogin(lastUser, answer->password)) {
            try {
                // Only a successful login updates the remembered name, and failing to convert or
                // store it does not undo the login.
                config.setWindowValue(kLoginSection, kLastUserName,
                                      cnst::utf8ToCp1251(lastUser.toStdString()));
            } catch (const std::invalid_argument&) {
                // A name with a line break was never accepted above.
            }
            return true;
        }
    }
    return false;
}

// Returns false without showing anything while the start-up is unfinished, after the program has
// ended, or when a required login fails. The login is asked for at each opening, not once per run.
bool DesktopProgram::openWindow() {
    if (!m_core->startupFinished() || m_exitCode)
        return false;
    if (m_core->loginRequired() && !login())
        return false;
    // The stored layout is applied at the first opening only; later openings keep the window as
    // the user left it. The flag also allows the hidden handler to start saving.
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        m_window->restoreLayout(
            utf8(m_core->config().windowValue(config::kTfMain, kLayoutKey).value_or(std::string())));
    }
    m_window->showFirstPage();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}

void DesktopProgram::hideWindow() {
    m_window->hide();
}

// Returns true when the collector has ended, now or earlier, and false when the login failed or
// the user chose to keep an open link. Both questions come before the first change, so a refusal
// leaves everything running.
bool DesktopProgram::closeCollector() {
    if (m_exitCode)
        return true;
    // Before the start-up has finished no login is asked for, so a program stuck there can still
    // be closed.
    if (m_core->startupFinished() && m_core->loginRequired() && !login())
        return false;
    if (m_core->links().isOpen() && !m_ui->askYesNo(QString::fromLatin1(kExitQuestion)))
        return false;
    if (m_tray != nullptr)
        m_tray->hide();
    m_window->setClosing(true);
    if (m_window->isVisible())
        m_window->close();
    // The core is shut down before endProgram() announces the end, so listeners to ended find its
    // work already stopped.
    m_core->shutdown();
    endProgram(0);
    return true;
}

void DesktopProgram::endOnStopSignal() {
    // Nobody is there to answer: a running import ends rolled back, the link closes, the program ends.
    m_core->intake().requestStop();
    if (m_tray != nullptr)
        m_tray->hide();
    m_window->setClosing(true);
    m_window->close();
    m_core->shutdown();
    endProgram(0);
}

// trayAction() chooses from the click, the start-up state and the window's visibility; this method
// only carries out the choice. OpenWindow goes through openWindow() and so through the login,
// whereas BringToFront concerns a window already open.
void DesktopProgram::trayClicked(TrayClick click) {
    switch (trayAction(click, m_core->startupFinished(), m_window->isVisible())) {
    case TrayAction::Nothing:
        break;
    case TrayAction::OpenWindow:
        openWindow();
        break;
    case TrayAction::BringToFront:
        m_window->raise();
        m_window->activateWindow();
        break;
    case TrayAction::ShowMenu:
        m_window->trayMenu()->popup(QCursor::pos());
        break;
    }
}

void DesktopProgram::addLogFile() {
    intake::Intake& intake = m_core->intake();
    // Events are still handled during an import, as the Esc key shows, so the menu item can be
    // triggered again before the first import returns.
    if (intake.importInProgress())
        return;
    const QString file = m_ui->pickLogFile(QString::fromUtf8(kPickLogFileTitle),
                                           QString::fromStdString(m_programDir.string()));
    if (file.isEmpty())
        return;
    const QString name =
        QString::fromStdString(std::filesystem::path(file.toStdString()).filename().string());
    const lang::LanguageFile& language = m_core->language();
    // Kept in a member because the importProgress handler shows it again with each new percentage.
    // With the built-in text, "day.log" gives "day.log (Esc aborts)".
    m_importText = lang::fillPlaceholders(
        language.text("Messages", "RSImportFileProgress", QStringLiteral("%s (Esc aborts)")), {name});
    m_window->showImportProgress(m_importText, 0);
    // Returns only when the import is over, so the progress display is removed for every returned
    // status before a result box appears.
    const intake::ImportResult result = intake.ImportLogFile(std::filesystem::path(file.toStdString()));
    m_window->hideImportProgress();
    using Status = intake::ImportResult::Status;
    switch (result.status) {
    case Status::Done:
        // The values fill the placeholders in order: name, taken, not taken. The built-in text
        // could read "day.log: 120 taken, 3 not taken", and a translation must keep that order.
        m_ui->showBox(
            BoxKind::Information,
            lang::fillPlaceholders(
                language.text("Messages", "RSImportFileDone", QStringLiteral("%s: %s taken, %s not taken")),
                {name, QString::number(result.taken), QString::number(result.notTaken)}));
        break;
    case Status::Failed:
        // The failure text gives the full path, where the progress and success texts give only the
        // file name.
        m_ui->showBox(BoxKind::Error,
                      lang::fillPlaceholders(language.text("Messages", "RSImportFileFailed",
                                                           QStringLiteral("The log file %s was not "
                                                                          "imported: %s")),
                                             {file, utf8(result.error)}));
        break;
    case Status::Aborted: // the intake has shown "Operation aborted!"
    case Status::Busy:
    case Status::Unsettled:
        break;
    }
}

// Called for events of all the application's objects, so the inexpensive type test stands first;
// it also makes the cast to QKeyEvent valid.
bool DesktopProgram::eventFilter(QObject* watched, QEvent* event) {
    // The window sees Esc before its controls: during an import it aborts the import.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        m_core->intake().importInProgress()) {
        // This only requests the abort; the import itself stops later and addLogFile() then
        // receives its status. Returning true swallows the key, so Esc does not also close a
        // dialog.
        m_core->intake().requestAbort();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DesktopProgram::showAbout() {
    // With the main window hidden the dialog gets no parent, since it can be asked for while only
    // the tray icon is there.
    TfAbout about(utf8(m_core->databaseVersion()), m_core->serverVersion(),
                  m_window->isVisible() ? m_window.get() : nullptr);
    m_translator.translate(&about);
    about.exec();
}

void DesktopProgram::openHelp() {
    const std::filesystem::path page = m_programDir / kHelpPage;
    const QString path = QString::fromStdString(page.string());
    // Tested beforehand so that a missing page gets its own message instead of a browser opening
    // on nothing.
    if (!std::filesystem::is_regular_file(page)) {
        m_ui->showBox(BoxKind::Error, QStringLiteral("The help page %1 is missing.").arg(path));
        return;
    }
    if (!m_ui->openUrl(QUrl::fromLocalFile(path)))
        m_ui->showBox(BoxKind::Error,
                      QStringLiteral("No browser could be started to show the help page %1.").arg(path));
}

void DesktopProgram::setupComPort() {
    TfComPort dialog(m_core->config().settings().link.comPort, m_window.get());
    m_translator.translate(&dialog);
    // Cancelling the dialog leaves the stored port settings and the link untouched.
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        m_core->applyComPortSettings(dialog.settings());
    } catch (const std::invalid_argument& error) {
        m_ui->showBox(BoxKind::Error,
                      QStringLiteral("The serial port settings were not stored: %1").arg(utf8(error.what())));
        return;
    }
    // The link panel's text comes from the link manager, so it is fetched again after the new
    // settings have been applied.
    updateLinkState();
}

void DesktopProgram::showBox(BoxKind kind, const std::string& text) {
    m_ui->showBox(kind, utf8(text));
}

// The first call wins: after endProgram(1), a later endProgram(0) changes nothing and ended is not
// emitted twice. The test asks whether a code is present, so a stored 0 counts as ended too.
void DesktopProgram::endProgram(int exitCode) {
    if (m_exitCode)
        return;
    // Stored before the window hides, so that a call made from a handler of that hiding returns at
    // once.
    m_exitCode = exitCode;
    if (m_tray != nullptr)
        m_tray->hide();
    m_window->setClosing(true);
    m_window->hide();
    emit ended(exitCode);
}

void DesktopProgram::setStatusText(const QString& text) {
    m_window->setExchangePanel(text);
}

void DesktopProgram::setLogProblemText(const QString& text) {
    m_window->setLogProblem(text);
}

void DesktopProgram::beep() {
    QApplication::beep();
}

int runDesktop(const std::filesystem::path& program, int argc, char** argv) {
    // SIGTERM and SIGINT (the session ends, Ctrl+C) are blocked in every thread, the database
    // engine's included, and read in the event loop: the collector then ends in order.
    sigset_t stopSignals;
    // New threads inherit the signal mask of the thread that creates them, so the mask is set
    // before QApplication or the core can start one.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    QApplication app(argc, argv);
    // The collector goes on working with its window hidden in the tray; Qt would otherwise leave
    // the event loop when the last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
    const std::filesystem::path programDir = program.parent_path();
    const std::string iniPath = cnst::programIniPath(program.string());
    config::CollectorConfig identity(programDir, iniPath);
    identity.readAtProgramStart();
    const QString displayName = cnst::fromCp1251(identity.settings().service.displayName);

    // Declared before the desktop object and therefore destroyed after it: the lock is held until
    // the core has shut down, and a new instance cannot overlap with the old one.
    InstanceLock lock(InstanceLock::pathFor(cnst::kCollectorMutexName));
    if (!lock.tryAcquire()) {
        QMessageBox::critical(nullptr, displayName, QStringLiteral("The ATS Logger is already running"));
        return 1;
    }
    DesktopProgram desktop(programDir, iniPath);
    // Queued: an end asked for inside a dialog's own event loop ends the program's loop after it.
    QObject::connect(&desktop, &DesktopProgram::ended, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    desktop.setTechnicalInfo(errors::hasTechnicalInfoSwitch(arguments));
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    std::unique_ptr<QSocketNotifier> notifier;
    if (signalFd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &desktop, [signalFd, &desktop] {
            // Reading takes the signal off the descriptor, which would otherwise stay readable and
            // fire the notifier again. The content is not looked at, because SIGTERM and SIGINT
            // are treated alike.
            signalfd_siginfo info{};
            [[maybe_unused]] const auto read = ::read(signalFd, &info, sizeof info);
            desktop.endOnStopSignal();
        });
    }
    desktop.start();
    // start() may already have ended the program, for instance after a cancelled login without a
    // tray icon. Its code is then returned without entering the event loop.
    const int result = desktop.exitCode() ? *desktop.exitCode() : QApplication::exec();
    // The notifier goes before the descriptor it watches is closed.
    notifier.reset();
    if (signalFd >= 0)
        ::close(signalFd);
    return result;
}

} // namespace ats::collector
