/*
 * Lets tests wait for Qt signals and sockets by running the event loop in short slices until a
 * condition holds.
 */
#include "tests/support/QtWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace ats::test {

void ensureQtApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // The application keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "ats-tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> application = std::make_unique<QCoreApplication>(argc, argv);
}

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    ensureQtApplication();
    const QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so even a zero timeout gives it one test.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Sleep in the event loop for a slice, handling whatever arrives meanwhile.
        QEventLoop slice;
        // Ends the slice after 20 ms, so done() is tested again even when no event arrives.
        QTimer::singleShot(20, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

} // namespace ats::test
