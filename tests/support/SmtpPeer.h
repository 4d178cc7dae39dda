/*
 * Lets a mail client talk to a scripted server, so that a test can then inspect what the client
 * sent. accept() greets a new connection, and onRead() cuts the incoming bytes into commands or,
 * after DATA, into a message, and answers through reply(). Clients have to connect one after
 * another, because reply() and onRead() work on the latest socket.
 */
#pragma once

// Just enough of an SMTP server on loopback for the mail tests: greets, takes EHLO/HELO, MAIL, RCPT,
// DATA and QUIT, and keeps the commands and the message it was given. A silent one accepts and never
// says a word; a refusing one answers MAIL FROM with 550. It serves in the thread's event loop.

#include "tests/support/QtWait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>
#include <string>
#include <vector>

namespace ats::test {

class SmtpPeer final {
public:
    enum class Mode { Serving, Silent, Refusing };
    explicit SmtpPeer(bool silent = false) : SmtpPeer(silent ? Mode::Silent : Mode::Serving) {}
    explicit SmtpPeer(Mode mode) : m_silent(mode == Mode::Silent), m_refusing(mode == Mode::Refusing) {
        ensureQtApplication();
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the test mail server cannot listen");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }
    // The socket is a child of m_server, which is destroyed after m_buffer and m_commands. Cutting
    // its signals first keeps a late one from reaching onRead() when those members are gone.
    ~SmtpPeer() {
        if (m_socket != nullptr)
            QObject::disconnect(m_socket, nullptr, nullptr, nullptr);
    }
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    const std::vector<std::string>& commands() const { return m_commands; }
    const std::string& message() const { return m_message; }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            m_socket = socket;
            // A silent peer counts the connection but does not listen for its data, so commands()
            // stays empty.
            if (m_silent)
                continue;
            QObject::connect(socket, &QTcpSocket::readyRead, [this] { onRead(); });
            reply("220 fake.test ESMTP ready");
        }
    }

    void reply(const char* line) {
        m_socket->write(line);
        m_socket->write("\r\n");
        m_socket->flush();
    }

    void onRead() {
        m_buffer += m_socket->readAll().toStdString();
        // One read may bring part of a line or several lines at once, so whole lines are taken
        // until none is left and the rest waits in m_buffer for the next read.
        for (;;) {
            if (m_inData) {
                const auto end = m_buffer.find("\r\n.\r\n");
                if (end == std::string::npos)
                    return;
                // The message keeps the line end before the closing dot. From
                // "Hi\r\n.\r\nQUIT\r\n", end is 2, the message is "Hi\r\n", and erasing 7 bytes
                // leaves "QUIT\r\n" for the next round.
                m_message = m_buffer.substr(0, end + 2);
                m_buffer.erase(0, end + 5);
                m_inData = false;
                reply("250 queued");
                continue;
            }
            const auto end = m_buffer.find("\r\n");
            if (end == std::string::npos)
                return;
            const std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            // Recorded before it is answered, so refused and unknown commands are listed too; the
            // lines of the message are not.
            m_commands.push_back(line);
            if (line.starts_with("EHLO") || line.starts_with("HELO"))
                reply("250 fake.test");
            else if (m_refusing && line.starts_with("MAIL FROM:"))
                reply("550 relaying denied");
            else if (line.starts_with("MAIL FROM:") || line.starts_with("RCPT TO:"))
                reply("250 ok");
            else if (line == "DATA") {
                reply("354 go ahead");
                m_inData = true;
            } else if (line == "QUIT") {
                reply("221 bye");
                m_socket->disconnectFromHost();
                return;
            } else
                reply("502 not here");
        }
    }

    bool m_silent;
    bool m_refusing = false;
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    int m_connections = 0;
    std::string m_buffer;
    bool m_inData = false;
    std::vector<std::string> m_commands;
    std::string m_message;
};

} // namespace ats::test
