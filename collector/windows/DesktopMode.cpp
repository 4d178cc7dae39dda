/*
 * Decides from three environment variables whether windows can be shown; one is enough, and a
 * variable set to an empty text counts as unset.
 */
#include "collector/windows/DesktopMode.h"

#include <cstdlib>

namespace ats::collector {

bool desktopAvailable(const EnvironmentReader& environment) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!environment(name).empty())
            return true;
    return false;
}

bool desktopAvailable() {
    return desktopAvailable([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value == nullptr ? "" : value);
    });
}

} // namespace ats::collector
