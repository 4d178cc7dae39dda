#pragma once

namespace ats::test {

// The one QApplication of a test program that shows widgets, made on first use on the offscreen
// platform (unless QT_QPA_PLATFORM names another). It is never destroyed: Qt's own caches (fonts,
// icons) are global objects that would go before a static application's clean-up reached them, and
// what the application holds stays reachable for the leak checker.
void ensureQtWidgetsApplication();

} // namespace ats::test
