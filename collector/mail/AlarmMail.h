#pragma once

// The alarm mail that the collector sends after a reconnect to a silent exchange: one short plain
// text message in KOI8-R to one address, through an SMTP server (no login unless psSMTPUser is
// set). All text parameters are code page 1251 bytes. The session itself is the shared one.

#include "shared/cnst/IniFile.h"
#include "shared/mail/SmtpMail.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ats::mail {

inline constexpr std::string_view kAlarmSubject = "Reconnect to ATS";

struct AlarmMailSettings {
    std::string psSMTPServer;
    int psSMTPPort = 25;
    // Envelope sender, the only recipient, and the address of the From and To headers.
    std::string psEmail;
    // The sender's name in the From header: the collector's service display name.
    std::string serviceDisplayName;
    // How long the server may take over one step (connecting, each reply, the message).
    std::chrono::seconds stepTimeout{15};
    // Optional login (psSMTPUser, psSMTPPassword kept scrambled) and STARTTLS (psSMTPStartTLS), off by
    // default.
    std::string psSMTPUser;
    std::string psSMTPPassword;
    bool psSMTPStartTLS = false;
};

// The server settings for the shared session.
SmtpServer smtpServer(const AlarmMailSettings& settings);

// [ProgramSettings] psSMTPServer, psSMTPPort, psEmail and the service display name ([ServiceSettings]
// ServiceNameLogger, default "ATS Ringtally - Logger (Telnet)", followed by ServiceIdLogger trimmed).
AlarmMailSettings readAlarmMailSettings(const cnst::IniFile& ini);

struct AlarmMailResult {
    bool sent = false;
    std::string error; // what failed and why; empty when sent
};

// Receives one line for the service log ("SMTP Connected", every protocol line, "SMTP Disconnect").
// (MailLogLine comes with the shared session.)

// Why the settings cannot make a safe message (an address or name that would smuggle in another
// header or recipient, no server); nullopt when they can.
std::optional<std::string> checkAlarmMailSettings(const AlarmMailSettings& settings);

// The message as it goes after DATA: headers, an empty line and the body, lines ended by CR LF,
// in KOI8-R. dateTimeText is the date and time put in front of " Reconnect to ATS" in the body;
// rfc2822Date is the Date header's value. The settings must have passed checkAlarmMailSettings.
std::string buildAlarmMessage(const AlarmMailSettings& settings, std::string_view dateTimeText,
                              std::string_view rfc2822Date);

// Connects, greets, sends the message and quits, waiting for every step at most stepTimeout.
// Blocks the calling thread; safe to run on a worker thread. Every failure comes back in the result
// (and as a line for the log); nothing is thrown. abort, when given and set, ends the session early.
AlarmMailResult sendAlarmMail(const AlarmMailSettings& settings, std::string_view dateTimeText,
                              const MailLogLine& log, const std::atomic<bool>* abort = nullptr);

} // namespace ats::mail
