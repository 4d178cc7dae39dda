#pragma once

#include <filesystem>

namespace ats::collector {

// Service mode without any window: the collector runs in the foreground of its service manager
// (systemd) until SIGTERM or SIGINT. What the desktop program would show in boxes goes to the
// service log; the start and the stop also go to the system log.
int runDaemon(const std::filesystem::path& program, int argc, char** argv);

// INSTALL and UNINSTALL: the system service unit of this collector.
int installService(const std::filesystem::path& program);
int uninstallService(const std::filesystem::path& program);

} // namespace ats::collector
