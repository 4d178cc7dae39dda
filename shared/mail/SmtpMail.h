#pragma once

// One SMTP session through libcurl: connect, greet, (STARTTLS, log in,) send one message and quit,
// every step bounded in time, every protocol line reported for a log. Also the pieces of a message
// in KOI8-R that both programs send: header texts, the From phrase, attachments. Text parameters
// are code page 1251 bytes unless said otherwise.

#include "shared/cnst/IniFile.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ats::mail {

struct SmtpServer {
    std::string host;
    int port = 25;
    // Optional login (off when user is empty) and STARTTLS (off by default).
    std::string user;
    std::string password; // never logged
    bool startTls = false;
    // How long the server may take over one step (connecting, each reply, the message).
    std::chrono::seconds stepTimeout{15};
    // The whole session at most this long (0: no limit beyond the steps).
    std::chrono::seconds totalTimeout{0};
};

// The optional login and STARTTLS settings of an ini section: userKey, passwordKey (kept
// "crypto!"-scrambled; a plain one is rewritten scrambled and the file saved owner-only) and
// startTlsKey (0/1).
void readSmtpLogin(cnst::IniFile& ini, std::string_view section, std::string_view userKey,
                   std::string_view passwordKey, std::string_view startTlsKey, SmtpServer& server);

// The words a program writes for the start and the end of a session and before the message goes.
struct SmtpLogWords {
    std::string connected = "Connected";
    std::string disconnected = "Disconnected";
    std::string sending; // written when MAIL FROM goes out (empty: nothing)
    std::string errorPrefix = "SMTP error: ";
};

using MailLogLine = std::function<void(std::string_view line)>;

struct SmtpResult {
    bool sent = false;
    std::string error; // what failed and why; empty when sent
};

// Why the server settings cannot be used safely (no host, a host name with characters that would
// change the URL, a port out of range, no positive time-out); nullopt when they can.
std::optional<std::string> checkSmtpServer(const SmtpServer& server);
// Why the address cannot stand as one plain address in an envelope or header; nullopt when it can.
std::optional<std::string> checkMailAddress(std::string_view address);

// Sends message (the complete text after DATA, lines ended by CR LF) from envelopeFrom to the
// recipients. Blocks the calling thread; safe on a worker thread. Nothing is thrown: every failure
// comes back in the result and as one log line. abort, when given and set, ends the session early.
SmtpResult sendSmtp(const SmtpServer& server, const std::string& envelopeFrom,
                    const std::vector<std::string>& recipients, const std::string& message,
                    const MailLogLine& log, const SmtpLogWords& words,
                    const std::atomic<bool>* abort = nullptr);

// A header text in KOI8-R: as it is when it is plain ASCII, else as encoded words (=?koi8-r?B?...?=).
std::string koi8HeaderText(std::string_view cp1251Text);
// The display-name part of a From header: the name in double quotes (quote and backslash escaped),
// or encoded words when it is not plain ASCII.
std::string koi8DisplayName(std::string_view cp1251Name);
// A text fit to be quoted in a log line: control characters and bytes outside ASCII become '?'.
std::string printable(std::string_view value);

struct MailAttachment {
    std::string fileName; // UTF-8
    std::string contentType = "application/octet-stream";
    std::string bytes;
};

// A message with the given headers (each "Name: value", already encoded), a KOI8-R plain text body
// and the attachments (base64), as MIME multipart/mixed when there are attachments.
std::string buildMimeMessage(const std::vector<std::string>& headers, std::string_view koi8Body,
                             const std::vector<MailAttachment>& attachments);

} // namespace ats::mail
