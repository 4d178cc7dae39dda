#include "tests/client/WidgetTestSupport.h"

#include "tests/client/ClientTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace ats::test {

void ensureWidgetsApplication() {
    prepareClientTestEnvironment();
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "client-window-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's icon cache, filled by the windows, is gone before a static application's
    // clean-up would reach it at exit.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

void whenModalShown(std::function<void(QWidget* window)> act) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || !window->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(window);
    });
    poll->start(10);
}

} // namespace ats::test
