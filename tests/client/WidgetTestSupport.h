#pragma once

namespace ats::test {

// Creates the process's QApplication for window tests (offscreen, user settings in a temporary
// folder) unless an application exists already.
void ensureWidgetsApplication();

} // namespace ats::test
