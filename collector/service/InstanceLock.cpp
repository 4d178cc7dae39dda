/*
 * Keeps a second copy of the collector from running by taking an exclusive flock on a file. The
 * open descriptor carries the lock, so the object must live as long as the guard is needed.
 */
#include "collector/service/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace ats::collector {

std::string InstanceLock::pathFor(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR counts as unset.
    std::string folder = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
    return folder + '/' + name + ".lock";
}

InstanceLock::InstanceLock(std::string path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

bool InstanceLock::tryAcquire() {
    if (m_held)
        return true;
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw std::runtime_error("Cannot open the lock file " + m_path + ": " + std::strerror(errno));
    }
    // LOCK_NB makes a busy lock fail at once with EWOULDBLOCK. The descriptor stays open then, so
    // a later call retries on it.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        throw std::runtime_error("Cannot lock " + m_path + ": " + std::strerror(errno));
    }
    m_held = true;
    return true;
}

} // namespace ats::collector
