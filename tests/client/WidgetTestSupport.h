#pragma once

namespace ats::test {

// Creates the process's QApplication for window tests (offscreen, user settings in a temporary
// folder) unless an application exists already. It is never destroyed: at exit the order of Qt's
// own global objects (icon loader, font caches) would be undefined against it.
void ensureWidgetsApplication();

} // namespace ats::test
