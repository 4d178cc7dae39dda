#pragma once

#include "collector/logs/ServiceLog.h"
#include "collector/updater/UpdaterHost.h"

#include <functional>
#include <iosfwd>

namespace ats::collector {

// The host of the headless runs (-UPGRADE, -IMPORT): what the desktop would show in a box goes
// to standard error, events go to the service log as usual.
class TerminalHost final : public UpdaterHost {
public:
    TerminalHost(logs::ServiceLog& serviceLog, std::ostream& err);

    bool runningAsService() const override { return false; }
    void writeServiceLog(const std::string& text) override;
    void showBox(BoxKind kind, const std::string& text) override;
    void closeProgram() override { m_closeRequested = true; }
    void reconnect() override;

    void setReconnect(std::function<void()> reconnect) { m_reconnect = std::move(reconnect); }
    bool closeRequested() const noexcept { return m_closeRequested; }

private:
    logs::ServiceLog& m_serviceLog;
    std::ostream& m_err;
    std::function<void()> m_reconnect;
    bool m_closeRequested = false;
};

} // namespace ats::collector
