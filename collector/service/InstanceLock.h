#pragma once

#include <string>

namespace ats::collector {

// The single-instance guard of the collector: an exclusive lock on a lock file named after the
// mutex name. The lock goes with the process, however it ends, so a crashed copy never blocks the
// next start.
class InstanceLock final {
public:
    // The lock file for a name: "<runtime folder>/<name>.lock" ($XDG_RUNTIME_DIR, else /tmp).
    static std::string pathFor(const std::string& name);

    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the lock. Throws std::runtime_error when the lock file
    // cannot be opened at all.
    bool tryAcquire();
    bool held() const noexcept { return m_fd >= 0 && m_held; }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace ats::collector
