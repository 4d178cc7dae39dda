/*
 * Prepares the widgets application and answers modal windows from a timer, since such a window
 * holds up the code that opened it.
 */
#include "tests/client/WidgetTestSupport.h"

#include "tests/client/ClientTestSupport.h"
#include "tests/support/WidgetsApplication.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace ats::test {

void ensureWidgetsApplication() {
    prepareClientTestEnvironment();
    ensureQtWidgetsApplication();
}

void whenModalShown(std::function<void(QWidget* window)> act) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || !window->isVisible())
            return;
        // Stopped before act runs: act may run an event loop, where another tick would call it
        // again.
        poll->stop();
        poll->deleteLater();
        act(window);
    });
    poll->start(10);
}

} // namespace ats::test
