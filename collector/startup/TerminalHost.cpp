/*
 * Lets the updater run without a desktop: boxes become single lines on the error stream, and
 * events go to the service log. The log and stream are borrowed and must outlive this object.
 */
#include "collector/startup/TerminalHost.h"

#include "shared/cnst/Codepage.h"

#include <ostream>

namespace ats::collector {

TerminalHost::TerminalHost(logs::ServiceLog& serviceLog, std::ostream& err)
    : m_serviceLog(serviceLog), m_err(err) {}

void TerminalHost::writeServiceLog(const std::string& text) {
    // Texts arrive in UTF-8 and are logged in code page 1251.
    m_serviceLog.write(cnst::utf8ToCp1251(text));
}

void TerminalHost::showBox(BoxKind kind, const std::string& text) {
    std::string line = text;
    // Box texts break their lines with "\n\r"; one line reads better on a terminal.
    for (std::size_t at; (at = line.find("\n\r")) != std::string::npos;)
        line.replace(at, 2, " ");
    for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;)
        line.replace(at, 2, " ");
    // An information box gets no prefix.
    const char* prefix = kind == BoxKind::Error ? "error: " : kind == BoxKind::Warning ? "warning: " : "";
    m_err << prefix << line << '\n';
}

void TerminalHost::reconnect() {
    // Without a callback set, the current connection is simply kept.
    if (m_reconnect)
        m_reconnect();
}

} // namespace ats::collector
