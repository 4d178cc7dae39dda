#pragma once

#include <chrono>
#include <functional>

namespace ats::test {

// Creates the process's QCoreApplication on first use (queued calls need one).
void ensureQtApplication();

// Runs the Qt event loop of this thread until done() holds or the timeout passes;
// returns whether done() held. The timeout only guards against hanging.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace ats::test
