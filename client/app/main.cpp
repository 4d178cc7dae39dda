// AtsRingtally: the splash window, the data module's start-up, then the main window.

#include "client/core/ClientCommandLine.h"
#include "client/core/ClientStartup.h"
#include "client/core/ClientTexts.h"
#include "client/core/ConsoleUi.h"
#include "client/core/DataModule.h"
#include "client/core/LoginService.h"
#include "client/reports/CommandLineReport.h"
#include "client/core/RuntimeFolder.h"
#include "client/windows/SplashWindow.h"
#include "client/windows/TfMain.h"
#include "client/windows/TfWait.h"
#include "client/windows/WidgetUi.h"
#include "shared/db/FirebirdRoot.h"
#include "shared/widgets/Translator.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

int main(int argc, char** argv) {
    using namespace ats::client;

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ClientCommandLine commandLine(arguments);
    // An unattended run needs no display: without one it draws offscreen.
    const bool unattended = commandLine.SwitchPresent(switches::QUIT);
    if (unattended && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (const auto problem = providePrivateRuntimeFolder())
        std::fprintf(stderr, "AtsRingtally: %s\n", problem->c_str());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));

    const std::filesystem::path program = QApplication::applicationFilePath().toStdString();
    ats::db::useEmbeddedRootIfUnset(program.parent_path().string());

    std::unique_ptr<SplashWindow> splash;
    // The unattended backup and report runs show no window at all.
    if (!commandLine.hasSwitch(switches::DISABLE_BANNER) && !commandLine.SwitchPresent(switches::BACKUP) &&
        !unattended) {
        splash = std::make_unique<SplashWindow>();
        splash->showNow();
    }

    // Nobody is there to close a box in an unattended run: its messages go to standard error.
    WidgetUi widgetUi;
    ConsoleUi consoleUi;
    ClientUi& ui = unattended ? static_cast<ClientUi&>(consoleUi) : widgetUi;
    try {
        DataModule dataModule(program, commandLine, ui);
        WidgetLoginPrompt prompt(dataModule);
        RememberedUser remembered;
        ClientStartup startup(dataModule, prompt, remembered);
        startup.setSplashRepaint([&splash] {
            if (splash)
                splash->showNow();
        });
        // The wait window of a long start-up switch (the old-format import).
        std::unique_ptr<TfWait> wait;
        if (WidgetUi::interactive())
            startup.setWaitWindow([&wait, &dataModule](bool shown) {
                if (!shown) {
                    wait.reset();
                    return;
                }
                wait = std::make_unique<TfWait>();
                ats::lang::Translator translator;
                translator.setLanguage(dataModule.language().language());
                translator.translate(wait.get());
                wait->show();
                QApplication::processEvents();
            });
        const StartupResult started = startup.run();
        if (!started.proceed)
            return started.exitCode;

        TfMain mainWindow(dataModule, prompt);
        QObject::connect(&dataModule, &DataModule::quitRequested, &app,
                         [](int code) { QApplication::exit(code); });
        if (splash) {
            splash->finish(&mainWindow);
            splash.reset();
        }
        if (dataModule.isEnding())
            return ExitFailure;
        // The command line's period, export and mail; an unattended run ends here, the main window
        // never showing.
        const ats::reports::UnattendedOutcome outcome = mainWindow.runCommandLineReports();
        if (dataModule.isEnding())
            return ExitFailure;
        if (outcome.quit)
            return outcome.exitCode;
        mainWindow.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        // Nothing below expects this: tell what it was instead of vanishing.
        splash.reset();
        ui.showMessage(ats::errors::MessageKind::Error, QString::fromUtf8(error.what()));
        return ExitFailure;
    }
}
