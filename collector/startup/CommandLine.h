#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ats::collector {

// The collector's command line. Switches begin with "-", "/" or "\" and are matched in any case;
// a switch with a value reads NAME=value (the value is taken as typed).
class CommandLine final {
public:
    explicit CommandLine(std::vector<std::string> arguments);
    CommandLine(int argc, char** argv);

    bool has(const std::string& name) const;
    // A command such as INSTALL: the switch (-INSTALL, /install) or the bare word, in any case.
    bool hasCommand(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    const std::vector<std::string>& arguments() const noexcept { return m_arguments; }

private:
    std::vector<std::string> m_arguments;
};

} // namespace ats::collector
