/*
 * Turns the alarm settings into a checked, complete mail and passes it to the shared SMTP session.
 * sendAlarmMail runs the steps in order: check the settings, build the message, send it, and put
 * any failure into words for the result. The check has to come first because buildAlarmMessage
 * places the address and sender name in the headers without testing them again. Nothing here keeps
 * state between calls.
 */
#include "collector/mail/AlarmMail.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <memory>
#include <mutex>

namespace ats::mail {

namespace {

bool isControl(char c) {
    // Where char is signed, Cyrillic bytes such as 0xC0 are negative and would count as below 0x20
    // without the cast.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

} // namespace

SmtpServer smtpServer(const AlarmMailSettings& s) {
    SmtpServer server;
    server.host = s.psSMTPServer;
    server.port = s.psSMTPPort;
    server.stepTimeout = s.stepTimeout;
    server.user = s.psSMTPUser;
    server.password = s.psSMTPPassword;
    server.startTls = s.psSMTPStartTLS;
    return server;
}

// Login, STARTTLS and the step timeout are not read here and keep their defaults; a caller that
// wants others sets them on the result.
AlarmMailSettings readAlarmMailSettings(const cnst::IniFile& ini) {
    AlarmMailSettings s;
    s.psSMTPServer = cnst::trimmed(ini.readString("ProgramSettings", "psSMTPServer"));
    s.psSMTPPort = ini.readInt("ProgramSettings", "psSMTPPort", s.psSMTPPort);
    s.psEmail = cnst::trimmed(ini.readString("ProgramSettings", "psEmail"));
    // The id follows the name with no blank between them: "Logger" and " 2 " give "Logger2".
    s.serviceDisplayName =
        ini.readString("ServiceSettings", "ServiceNameLogger", cnst::kDefaultServiceDisplayName) +
        cnst::trimmed(ini.readString("ServiceSettings", "ServiceIdLogger"));
    return s;
}

// Returns the first problem found. The empty tests precede the format checks so that the text
// names the missing ini key.
std::optional<std::string> checkAlarmMailSettings(const AlarmMailSettings& s) {
    if (s.psSMTPServer.empty())
        return "no mail server is set (psSMTPServer)";
    if (const auto problem = checkSmtpServer(smtpServer(s)))
        return problem;
    if (s.psEmail.empty())
        return "no mail address is set (psEmail)";
    if (const auto problem = checkMailAddress(s.psEmail))
        return problem;
    if (std::any_of(s.serviceDisplayName.begin(), s.serviceDisplayName.end(), isControl))
        return "the sender name holds control characters (a line break, for instance)";
    return std::nullopt;
}

std::string buildAlarmMessage(const AlarmMailSettings& s, std::string_view dateTimeText,
                              std::string_view rfc2822Date) {
    std::string body(dateTimeText);
    // The clock's date form can be replaced, so line breaks are taken out to keep the body on one
    // line, such as "05.03.2010 14:07:09 Reconnect to ATS".
    body.erase(std::remove_if(body.begin(), body.end(), [](char c) { return c == '\r' || c == '\n'; }),
               body.end());
    body += " ";
    body += kAlarmSubject;
    return buildMimeMessage({"Date: " + std::string(rfc2822Date),
                             "From: " + koi8DisplayName(s.serviceDisplayName) + " <" + s.psEmail + ">",
                             "To: " + s.psEmail, "Subject: " + koi8HeaderText(kAlarmSubject)},
                            cnst::cp1251ToKoi8r(body) + "\r\n", {});
}

AlarmMailResult sendAlarmMail(const AlarmMailSettings& settings, std::string_view dateTimeText,
                              const MailLogLine& log, const std::atomic<bool>* abort) {
    // Filled before the check because the failure path below already uses words.errorPrefix.
    SmtpLogWords words;
    words.connected = "SMTP Connected";
    words.disconnected = "SMTP Disconnect";
    words.sending = "Send Message to " + settings.psEmail;
    if (const auto problem = checkAlarmMailSettings(settings)) {
        const std::string error = "alarm mail not sent: " + *problem;
        if (log)
            log(words.errorPrefix + error);
        return AlarmMailResult{false, error};
    }
    // The Date header takes the time of sending, while dateTimeText was fixed by the caller, so
    // the two may differ by some seconds.
    const std::string message = buildAlarmMessage(
        settings, dateTimeText, QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString());
    const SmtpResult result =
        sendSmtp(smtpServer(settings), settings.psEmail, {settings.psEmail}, message, log, words, abort);
    if (!result.sent)
        return AlarmMailResult{false, "alarm mail to " + settings.psEmail + ": " + result.error};
    return AlarmMailResult{true, {}};
}

} // namespace ats::mail
