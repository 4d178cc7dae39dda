#pragma once

#include "tests/server/ServerDatabase.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace ats::test {

// The server process on this machine that scripts/install-server manages: watched by its guardian
// (fbguard), found through the guardian's pid file or the systemd service the script enables.
class ManagedServer final {
public:
    // Why the server cannot be restarted by this test (another host, a server of other origin, no
    // right to signal it), or nullopt when it can.
    static std::optional<std::string> unavailable(const ServerAccess& access);

    // Ends the server process abruptly, as a crash does, and waits until its guardian has started
    // a new one that takes logins again. False when none came within the timeout.
    static bool crashAndWaitForRestart(const ServerAccess& access, std::chrono::milliseconds timeout);

    // The server process watched by the managed guardian, or nullopt when there is none.
    static std::optional<pid_t> serverPid();
};

} // namespace ats::test
