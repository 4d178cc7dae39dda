/*
 * Answers questions about the program's arguments by scanning the stored list at each call, so no
 * switch has to be declared beforehand.
 */
#include "collector/startup/CommandLine.h"

#include "shared/cnst/Text.h"

#include <algorithm>
#include <cctype>

namespace ats::collector {
namespace {

bool isSwitchPrefix(char c) {
    return c == '-' || c == '/' || c == '\\';
}

} // namespace

CommandLine::CommandLine(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

CommandLine::CommandLine(int argc, char** argv) {
    // argv[0] is the program itself and is left out.
    for (int i = 1; i < argc; ++i)
        m_arguments.emplace_back(argv[i]);
}

bool CommandLine::has(const std::string& name) const {
    return std::any_of(m_arguments.begin(), m_arguments.end(), [&](const std::string& argument) {
        // The whole rest of the argument must match, so a switch written with a value, -NAME=x, is
        // not found here but by value().
        return argument.size() > 1 && isSwitchPrefix(argument[0]) &&
               cnst::equalsIgnoringAsciiCase(argument.substr(1), name);
    });
}

bool CommandLine::hasCommand(const std::string& name) const {
    return has(name) || std::any_of(m_arguments.begin(), m_arguments.end(), [&](const std::string& argument) {
               return cnst::equalsIgnoringAsciiCase(argument, name);
           });
}

std::optional<std::string> CommandLine::value(const std::string& name) const {
    for (const std::string& argument : m_arguments) {
        if (argument.size() < 2 || !isSwitchPrefix(argument[0]))
            continue;
        const auto equals = argument.find('=');
        // The first '=' separates name and value: for "-DB=a=b" it stands at 3, the name is the 2
        // characters "DB" and the value "a=b". The first matching argument wins.
        if (equals != std::string::npos &&
            cnst::equalsIgnoringAsciiCase(std::string_view(argument).substr(1, equals - 1), name))
            return argument.substr(equals + 1);
    }
    return std::nullopt;
}

} // namespace ats::collector
