#include "tests/client/WidgetTestSupport.h"

#include "tests/client/ClientTestSupport.h"

#include <QApplication>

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

} // namespace ats::test
