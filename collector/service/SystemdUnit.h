#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ats::collector {

// The collector registered as a system service: a systemd unit named after the service name, with
// the display name as its description, started after (and wanting) the Firebird server, running
// the program in daemon mode from its own folder.
struct ServiceIdentity {
    std::string serviceName; // "ATSRingtallyLoggerTelnet" + identifier
    std::string displayName; // "ATS Ringtally - Logger (Telnet)" + identifier
};

class SystemdUnit final {
public:
    static constexpr const char* kFirebirdUnit = "firebird3.0.service";

    // unitDir: where units are installed (/etc/systemd/system; ATS_SYSTEMD_UNIT_DIR overrides it).
    SystemdUnit(ServiceIdentity identity, std::filesystem::path program, std::filesystem::path unitDir);
    static std::filesystem::path defaultUnitDir();

    // Why the name cannot name a unit (it becomes a file name in the unit folder and an argument of
    // systemctl): only ASCII letters, digits, ':', '-', '_' and '.' may stand in it, and neither '-'
    // nor '.' first; nullopt when it can.
    static std::optional<std::string> unitNameProblem(const std::string& serviceName);

    std::filesystem::path unitPath() const;
    std::string unitText() const;

    // Writes the unit and, where systemd runs, reloads it and enables it. Throws std::runtime_error
    // with the reason when the service name cannot name a unit, the unit cannot be written or
    // systemd refuses it.
    void install() const;
    // Disables and removes the unit; a unit that is not installed is no error. Throws like install()
    // for a service name that cannot name a unit.
    void uninstall() const;
    bool installed() const;

private:
    ServiceIdentity m_identity;
    std::filesystem::path m_program;
    std::filesystem::path m_unitDir;
};

} // namespace ats::collector
