#pragma once

#include <functional>
#include <string>

namespace ats::collector {

// Reads one variable of the process's environment (empty when unset).
using EnvironmentReader = std::function<std::string(const char* name)>;

// Whether the desktop program can show its windows: a display to draw on (X11 or Wayland), or a
// Qt platform chosen explicitly (offscreen, for the window tests). Without one, starting without a
// switch prints the usage instead.
bool desktopAvailable(const EnvironmentReader& environment);
bool desktopAvailable();

} // namespace ats::collector
