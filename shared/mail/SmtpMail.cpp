/*
 * Builds KOI8-R mail text and sends one message over SMTP with libcurl. sendSmtp checks the server
 * and every address before anything reaches libcurl, then sets up a handle whose callbacks share
 * one Session on its stack: readPayload hands out the message, progress watches the abort flag and
 * debug turns the dialogue into log lines. curl_easy_perform blocks until the session is over. The
 * handle is closed while Session is still alive, because closing can call debug again. The header
 * and MIME helpers keep no state, so a caller builds the message first and passes it in finished.
 */
#include "shared/mail/SmtpMail.h"

#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Codepage.h"

#include <QByteArray>
#include <QDateTime>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace ats::mail {

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
// below 0x20.
bool isControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

// True for an empty text, so an empty header text stays empty instead of becoming an encoded word.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An encoded word may be at most 75 characters long. 45 bytes give 60 base64 characters, and with
// the 11 of the prefix and the 2 of "?=" that makes 73. KOI8-R has one byte per character, so a
// cut never splits a letter. Mail readers drop the space between neighbouring encoded words, so
// the pieces join up again.
std::string encodedWords(std::string_view koi8) {
    std::string result;
    constexpr std::size_t kPiece = 45;
    for (std::size_t i = 0; i < koi8.size(); i += kPiece) {
        const std::string_view piece = koi8.substr(i, kPiece);
        if (!result.empty())
            result += ' ';
        result += "=?koi8-r?B?";
        result += QByteArray(piece.data(), static_cast<qsizetype>(piece.size())).toBase64().toStdString();
        result += "?=";
    }
    return result;
}

// A colon in the host means an IPv6 address, which needs brackets so that its colons are not read
// as the start of the port: "::1" with port 25 becomes "[::1]:25".
std::string urlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// One SMTP session's state as libcurl's callbacks see it.
struct Session {
    // The pointers are borrowed from the arguments of sendSmtp, which outlive the session. Only
    // abort may stay null; words, log and payload are set before the first use.
    const SmtpLogWords* words = nullptr;
    const MailLogLine* log = nullptr;
    const std::atomic<bool>* abort = nullptr;
    const std::string* payload = nullptr;
    std::size_t sent = 0;
    bool connected = false;
    bool challenged = false; // the server's last reply asked for login data (334)

    // An empty log function is allowed and drops the line; calling it would throw.
    void write(std::string_view line) const {
        if (*log)
            (*log)(line);
    }
};

// Called repeatedly until it returns 0, which tells libcurl that the message is complete. With 100
// bytes left and room for 64 it hands out 64, then 36, then 0.
std::size_t readPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* session = static_cast<Session*>(user);
    const std::size_t room = size * count;
    const std::size_t left = session->payload->size() - session->sent;
    const std::size_t n = std::min(room, left);
    std::copy_n(session->payload->data() + session->sent, n, buffer);
    session->sent += n;
    return n;
}

// Any result but 0 makes libcurl break off the transfer, so a set abort flag comes back from
// curl_easy_perform as an error code.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* session = static_cast<Session*>(user);
    return session->abort != nullptr && session->abort->load() ? 1 : 0;
}

// Every command we send and every reply line of the server goes to the log; the message text and
// login data do not.
int debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* session = static_cast<Session*>(user);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    std::string_view text(data, size);
    // The first reply line, not the opened socket, counts as connected. A server that accepts but
    // never answers therefore leaves neither a connected nor a disconnected line.
    if (type == CURLINFO_HEADER_IN && !session->connected) {
        session->connected = true;
        session->write(session->words->connected);
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (type == CURLINFO_HEADER_IN) {
            // Set anew by each reply line: after a 334 the next line we send is login data, and
            // any other reply ends that state.
            session->challenged = line.starts_with("334");
            session->write(printable(line)); // the server's words must not start lines of their own
            continue;
        }
        if (line.starts_with("MAIL FROM") && !session->words->sending.empty())
            session->write(session->words->sending);
        // Keeps the method and hides what may follow it: the search from position 5 finds the
        // blank after the method name, so "AUTH PLAIN abc" is logged as "AUTH PLAIN ...". Without
        // a second blank the whole line stays.
        if (line.starts_with("AUTH"))
            session->write(printable(line.substr(0, line.find(' ', 5))) + " ...");
        else if (session->challenged)
            session->write("...");
        else
            session->write(printable(line));
    }
    return 0;
}

// libcurl's global start-up runs once per process, even when several threads send at the same
// time. Its result is kept, so after a failed start every later session reports the same error.
std::once_flag g_curlInit;
CURLcode g_curlInitResult = CURLE_OK;

// Frees the handle on every early return of sendSmtp as well.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

// Sets only the login fields and startTls; host, port and time-outs stay as the caller filled
// them.
void readSmtpLogin(cnst::IniFile& ini, std::string_view section, std::string_view userKey,
                   std::string_view passwordKey, std::string_view startTlsKey, SmtpServer& server) {
    bool rewritten = false;
    server.user = ini.readString(section, userKey);
    server.password = cnst::readScrambledKey(ini, section, passwordKey, rewritten);
    server.startTls = ini.readBool(section, startTlsKey, false);
}

std::string printable(std::string_view value) {
    std::string result(value);
    for (char& c : result)
        if (isControl(c) || static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return result;
}

std::string koi8HeaderText(std::string_view cp1251Text) {
    const std::string koi8 = cnst::cp1251ToKoi8r(cp1251Text);
    return isAscii(koi8) ? koi8 : encodedWords(koi8);
}

// Encoded words stay outside quotes, because mail readers do not decode them inside a quoted
// string. An ASCII name such as A"B becomes "A\"B" with the outer quotes included.
std::string koi8DisplayName(std::string_view cp1251Name) {
    const std::string koi8 = cnst::cp1251ToKoi8r(cp1251Name);
    if (!isAscii(koi8))
        return encodedWords(koi8);
    std::string quoted = "\"";
    for (char c : koi8) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> checkSmtpServer(const SmtpServer& s) {
    if (s.host.empty())
        return "no mail server is set";
    // The host is pasted into the URL, so characters such as "/", "@" or "?" would change its
    // meaning. The colon is let through for IPv6 addresses.
    const bool hostOk = std::all_of(s.host.begin(), s.host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_' || c == ':';
    });
    if (!hostOk)
        return "the mail server name \"" + printable(s.host) + "\" holds characters a host name cannot have";
    if (s.port < 1 || s.port > 65535)
        return "the mail server port " + std::to_string(s.port) + " is out of range";
    // Zero must not reach libcurl: there it means the default connect time-out and switches the
    // low-speed check off.
    if (s.stepTimeout.count() <= 0)
        return "the step time-out must be positive";
    if (std::any_of(s.user.begin(), s.user.end(), isControl))
        return "the mail user name holds control characters";
    return std::nullopt;
}

std::optional<std::string> checkMailAddress(std::string_view address) {
    if (address.empty())
        return "no mail address is set";
    // The address is later put between "<" and ">", so blanks, control characters, brackets and
    // list separators are refused. Non-ASCII bytes fail too, as do domains written in square
    // brackets.
    const bool ok = std::all_of(address.begin(), address.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b < 0x7F && std::string_view("<>,;\"\\()[]:").find(c) == std::string_view::npos;
    });
    if (!ok || address.find('@') == std::string_view::npos)
        return "the mail address \"" + printable(address) + "\" is not one plain address";
    return std::nullopt;
}

std::string buildMimeMessage(const std::vector<std::string>& headers, std::string_view koi8Body,
                             const std::vector<MailAttachment>& attachments) {
    std::string m;
    for (const std::string& h : headers)
        m += h + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    const std::string textHeaders =
        "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: 8bit\r\n";
    if (attachments.empty()) {
        m += textHeaders + "\r\n";
        m += std::string(koi8Body);
        return m;
    }
    // "_" is not in the base64 alphabet, so the boundary cannot turn up inside an encoded
    // attachment.
    const std::string boundary =
        "=_ringtally_" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 16).toStdString();
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a message in MIME format.\r\n";
    m += "--" + boundary + "\r\n" + textHeaders + "\r\n" + std::string(koi8Body);
    // A boundary counts only at the start of a line, so a body without a final line end gets one.
    if (!m.ends_with("\r\n"))
        m += "\r\n";
    for (const MailAttachment& a : attachments) {
        // RFC 2231 file name in UTF-8, plus a plain one for old readers when it is ASCII.
        std::string name;
        // Bytes other than ASCII letters, digits and "._-" are percent-encoded from their two
        // halves: 0xD0 gives 13 and 0, written as "%D0".
        for (unsigned char c : a.fileName) {
            if (std::isalnum(c) ||
                std::string_view("._-").find(static_cast<char>(c)) != std::string_view::npos)
                name += static_cast<char>(c);
            else {
                static const char hex[] = "0123456789ABCDEF";
                name += '%';
                name += hex[c >> 4];
                name += hex[c & 15];
            }
        }
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + a.contentType + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename*=UTF-8''" + name;
        // A double quote in the name would end the quoted string early, so such a name goes out in
        // the encoded form only.
        if (isAscii(a.fileName) && a.fileName.find('"') == std::string::npos)
            m += "; filename=\"" + a.fileName + "\"";
        m += "\r\n\r\n";
        const QByteArray base64 = QByteArray::fromStdString(a.bytes).toBase64();
        // MIME limits base64 lines to 76 characters: 100 bytes encode to 136, written as lines of
        // 76 and 60. An empty attachment writes no line.
        for (qsizetype i = 0; i < base64.size(); i += 76)
            m += base64.mid(i, 76).toStdString() + "\r\n";
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

SmtpResult sendSmtp(const SmtpServer& server, const std::string& envelopeFrom,
                    const std::vector<std::string>& recipients, const std::string& message,
                    const MailLogLine& log, const SmtpLogWords& words, const std::atomic<bool>* abort) {
    Session session;
    session.words = &words;
    session.log = &log;
    session.abort = abort;
    session.payload = &message;
    // The failures below all return through here, which gives each of them exactly one log line
    // with the same text as the result.
    const auto fail = [&session, &words](std::string error) {
        session.write(words.errorPrefix + error);
        return SmtpResult{false, std::move(error)};
    };
    if (const auto problem = checkSmtpServer(server))
        return fail("mail not sent: " + *problem);
    // The sender goes through the same check as the recipients, and one bad address stops the
    // whole message.
    std::vector<std::string> addresses = recipients;
    addresses.push_back(envelopeFrom);
    for (const std::string& address : addresses)
        if (const auto problem = checkMailAddress(address))
            return fail("mail not sent: " + *problem);

    std::call_once(g_curlInit, [] { g_curlInitResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (g_curlInitResult != CURLE_OK)
        return fail(std::string("libcurl could not start: ") + curl_easy_strerror(g_curlInitResult));
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return fail("libcurl could not create a session");

    const std::string url = "smtp://" + urlHost(server.host) + ":" + std::to_string(server.port);
    const std::string from = "<" + envelopeFrom + ">";
    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const std::string& r : recipients) {
        // libcurl copies the string, so the temporary may go. On failure it returns null and
        // leaves the old list to its owner. On success the head is usually the same pointer, so
        // ownership is released before reset; otherwise reset would free the list just extended.
        curl_slist* appended = curl_slist_append(list.get(), ("<" + r + ">").c_str());
        if (appended == nullptr)
            return fail("libcurl could not take the recipient");
        list.release();
        list.reset(appended);
    }
    const long stepSeconds = static_cast<long>(server.stepTimeout.count());

    CURL* c = curl.get();
    // libcurl writes into this buffer during the transfer. It belongs to this function, so it can
    // still be read after the handle is closed.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    // With CURLUSESSL_ALL the session fails when the server offers no STARTTLS, rather than going
    // on unencrypted.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     static_cast<long>(server.startTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (!server.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, list.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &session);
    // Keeps libcurl from using signals for its time-outs, which would not work on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stepSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, stepSeconds);
    if (server.totalTimeout.count() > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(server.totalTimeout.count()));
    // Less than one byte per second over a whole step time-out ends the transfer. This covers a
    // stalled message, which the connect and reply time-outs do not.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stepSeconds);
    // libcurl calls the progress function only when progress is switched on, and likewise the
    // debug function only in verbose mode; without these two options neither abort nor the log
    // would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &session);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &session);

    const CURLcode code = curl_easy_perform(c);
    curl.reset(); // closes the connection (QUIT) before the session is reported as over
    if (session.connected)
        session.write(words.disconnected);
    if (code != CURLE_OK) {
        // libcurl does not fill the buffer for every error, so the general text for the code
        // stands in when it is empty.
        const std::string reason = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code);
        return fail("mail via " + server.host + ":" + std::to_string(server.port) + " failed: " + reason);
    }
    return SmtpResult{true, {}};
}

} // namespace ats::mail
