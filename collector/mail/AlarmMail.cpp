#include "collector/mail/AlarmMail.h"

#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"

#include <QByteArray>
#include <QDateTime>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace ats::mail {

namespace {

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool isControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A header text of KOI8-R bytes as it may stand in a header: as it is when it is plain ASCII,
// otherwise as encoded words (=?koi8-r?B?...?=) of at most 45 bytes each.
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

// The From header's name part: "name" with the quote and backslash escaped, or encoded words.
std::string displayNamePhrase(std::string_view cp1251Name) {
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

std::string headerText(std::string_view cp1251Text) {
    const std::string koi8 = cnst::cp1251ToKoi8r(cp1251Text);
    return isAscii(koi8) ? koi8 : encodedWords(koi8);
}

// A setting's value fit to be quoted in a message of one line: control characters and bytes outside
// ASCII become '?'.
std::string printable(std::string_view value) {
    std::string result(value);
    for (char& c : result)
        if (isControl(c) || static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return result;
}

std::string urlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// One SMTP session's state as libcurl's callbacks see it.
struct Session {
    const AlarmMailSettings* settings = nullptr;
    const MailLogLine* log = nullptr;
    const std::atomic<bool>* abort = nullptr;
    std::string payload;
    std::size_t sent = 0;
    bool connected = false;

    void write(std::string_view line) const {
        if (*log)
            (*log)(line);
    }
};

std::size_t readPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* session = static_cast<Session*>(user);
    const std::size_t room = size * count;
    const std::size_t left = session->payload.size() - session->sent;
    const std::size_t n = std::min(room, left);
    std::copy_n(session->payload.data() + session->sent, n, buffer);
    session->sent += n;
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* session = static_cast<Session*>(user);
    return session->abort != nullptr && session->abort->load() ? 1 : 0;
}

// Every command we send and every reply line of the server goes to the log; the message text does not.
int debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* session = static_cast<Session*>(user);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    std::string_view text(data, size);
    if (type == CURLINFO_HEADER_IN && !session->connected) {
        session->connected = true;
        session->write("SMTP Connected");
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (type == CURLINFO_HEADER_OUT && line.starts_with("MAIL FROM"))
            session->write("Send Message to " + session->settings->psEmail);
        session->write(printable(line)); // the server's words must not start lines of their own
    }
    return 0;
}

std::once_flag g_curlInit;
CURLcode g_curlInitResult = CURLE_OK;

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

AlarmMailSettings readAlarmMailSettings(const cnst::IniFile& ini) {
    AlarmMailSettings s;
    s.psSMTPServer = trimmed(ini.readString("ProgramSettings", "psSMTPServer"));
    s.psSMTPPort = ini.readInt("ProgramSettings", "psSMTPPort", s.psSMTPPort);
    s.psEmail = trimmed(ini.readString("ProgramSettings", "psEmail"));
    s.serviceDisplayName =
        ini.readString("ServiceSettings", "ServiceNameLogger", cnst::kDefaultServiceDisplayName) +
        trimmed(ini.readString("ServiceSettings", "ServiceIdLogger"));
    return s;
}

std::optional<std::string> checkAlarmMailSettings(const AlarmMailSettings& s) {
    if (s.psSMTPServer.empty())
        return "no mail server is set (psSMTPServer)";
    const bool hostOk = std::all_of(s.psSMTPServer.begin(), s.psSMTPServer.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_' || c == ':';
    });
    if (!hostOk)
        return "the mail server name \"" + printable(s.psSMTPServer) +
               "\" holds characters a host name cannot have";
    if (s.psSMTPPort < 1 || s.psSMTPPort > 65535)
        return "the mail server port " + std::to_string(s.psSMTPPort) + " is out of range";
    if (s.psEmail.empty())
        return "no mail address is set (psEmail)";
    const bool addressOk = std::all_of(s.psEmail.begin(), s.psEmail.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b < 0x7F && std::string_view("<>,;\"\\()[]:").find(c) == std::string_view::npos;
    });
    if (!addressOk || s.psEmail.find('@') == std::string::npos)
        return "the mail address \"" + printable(s.psEmail) + "\" is not one plain address";
    if (std::any_of(s.serviceDisplayName.begin(), s.serviceDisplayName.end(), isControl))
        return "the sender name holds control characters (a line break, for instance)";
    if (s.stepTimeout.count() <= 0)
        return "the step time-out must be positive";
    return std::nullopt;
}

std::string buildAlarmMessage(const AlarmMailSettings& s, std::string_view dateTimeText,
                              std::string_view rfc2822Date) {
    std::string m;
    m += "Date: " + std::string(rfc2822Date) + "\r\n";
    m += "From: " + displayNamePhrase(s.serviceDisplayName) + " <" + s.psEmail + ">\r\n";
    m += "To: " + s.psEmail + "\r\n";
    m += "Subject: " + headerText(kAlarmSubject) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=koi8-r\r\n";
    m += "Content-Transfer-Encoding: 8bit\r\n";
    m += "\r\n";
    std::string body(dateTimeText);
    body.erase(std::remove_if(body.begin(), body.end(), [](char c) { return c == '\r' || c == '\n'; }),
               body.end());
    body += " ";
    body += kAlarmSubject;
    m += cnst::cp1251ToKoi8r(body) + "\r\n";
    return m;
}

AlarmMailResult sendAlarmMail(const AlarmMailSettings& settings, std::string_view dateTimeText,
                              const MailLogLine& log, const std::atomic<bool>* abort) {
    Session session;
    session.settings = &settings;
    session.log = &log;
    session.abort = abort;
    const auto fail = [&session](std::string error) {
        session.write("SMTP error: " + error);
        return AlarmMailResult{false, std::move(error)};
    };

    if (const auto problem = checkAlarmMailSettings(settings))
        return fail("alarm mail not sent: " + *problem);

    std::call_once(g_curlInit, [] { g_curlInitResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (g_curlInitResult != CURLE_OK)
        return fail(std::string("libcurl could not start: ") + curl_easy_strerror(g_curlInitResult));

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return fail("libcurl could not create a session");

    session.payload = buildAlarmMessage(settings, dateTimeText,
                                        QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString());

    const std::string url =
        "smtp://" + urlHost(settings.psSMTPServer) + ":" + std::to_string(settings.psSMTPPort);
    const std::string address = "<" + settings.psEmail + ">";
    std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, address.c_str()));
    if (!recipients)
        return fail("libcurl could not take the recipient");
    const long stepSeconds = static_cast<long>(settings.stepTimeout.count());

    CURL* c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, address.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &session);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stepSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, stepSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stepSeconds);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &session);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &session);

    const CURLcode code = curl_easy_perform(c);
    curl.reset(); // closes the connection (QUIT) before the session is reported as over
    if (session.connected)
        session.write("SMTP Disconnect");
    if (code != CURLE_OK) {
        std::string reason = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code);
        return fail("alarm mail to " + settings.psEmail + " via " + settings.psSMTPServer + ":" +
                    std::to_string(settings.psSMTPPort) + " failed: " + reason);
    }
    return AlarmMailResult{true, {}};
}

} // namespace ats::mail
