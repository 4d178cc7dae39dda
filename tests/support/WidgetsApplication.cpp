/*
 * Makes the application for widget tests; it has to be called before ensureQtApplication(), since
 * an application already there is kept, even one that cannot show widgets.
 */
#include "tests/support/WidgetsApplication.h"

#include <QApplication>

namespace ats::test {

void ensureQtWidgetsApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // QApplication reads the variable when it is constructed, so it has to be set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ats-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

} // namespace ats::test
