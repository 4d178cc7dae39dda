#pragma once

#include <string>
#include <string_view>

namespace ats::collector {

enum class BoxKind { Error, Warning, Information };

// What the schema updater needs from the program around it. The desktop program shows boxes and
// closes its window; the service writes the service log and ends its process; the headless
// upgrade prints to the terminal. All texts are UTF-8.
class UpdaterHost {
public:
    virtual ~UpdaterHost() = default;

    virtual bool runningAsService() const = 0;
    virtual void writeServiceLog(const std::string& text) = 0;
    virtual void showBox(BoxKind kind, const std::string& text) = 0;
    // Desktop: close the program. Service: end the process.
    virtual void closeProgram() = 0;
    // Re-opens the database connection, reading the settings taken at every connection.
    virtual void reconnect() = 0;
    // The language file's text under key, or the built-in text.
    virtual std::string text(std::string_view /*key*/, std::string_view builtIn) const {
        return std::string(builtIn);
    }
};

} // namespace ats::collector
