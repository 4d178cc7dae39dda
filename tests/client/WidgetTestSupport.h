#pragma once

#include <functional>

class QWidget;

namespace ats::test {

// Creates the process's QApplication for window tests (offscreen, user settings in a temporary
// folder) unless an application exists already. It is never destroyed: at exit the order of Qt's
// own global objects (icon loader, font caches) would be undefined against it.
void ensureWidgetsApplication();

// Hands the next modal window to act once it is shown (while its own event loop runs); act should
// close it. Call it just before the command that opens the window.
void whenModalShown(std::function<void(QWidget* window)> act);

} // namespace ats::test
