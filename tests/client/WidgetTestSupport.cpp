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
    new QApplication(argc, argv);
}

} // namespace ats::test
