#pragma once

// A small Telnet exchange on loopback for the link tests: a QTcpServer that records, per
// connection, the raw bytes it received and the same bytes taken apart into data, option
// negotiations and subnegotiations.

#include "tests/support/QtWait.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ats::links::test {

inline constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr std::uint8_t OPT_ECHO = 1, OPT_SGA = 3, OPT_STATUS = 5, OPT_TTYPE = 24, OPT_NAWS = 31;

inline QByteArray bytes(std::initializer_list<std::uint8_t> list) {
    QByteArray result;
    for (std::uint8_t b : list)
        result.append(static_cast<char>(b));
    return result;
}

// What the exchange's side saw of one connection.
struct PeerConnection {
    QTcpSocket* socket = nullptr;
    QByteArray raw;
    QByteArray data;                                                 // data bytes, doubled IAC undone
    std::vector<std::pair<std::uint8_t, std::uint8_t>> negotiations; // (WILL/WONT/DO/DONT, option)
    std::vector<QByteArray> subnegotiations;                         // option byte first, up to IAC SE
    bool disconnected = false;
    bool reading = true; // false: the connection takes nothing more from the wire

    void feed(const QByteArray& chunk) {
        raw += chunk;
        for (char c : chunk) {
            const auto b = static_cast<std::uint8_t>(c);
            switch (m_state) {
            case State::Data:
                if (b == IAC)
                    m_state = State::Iac;
                else
                    data += c;
                break;
            case State::Iac:
                if (b == IAC) {
                    data += c;
                    m_state = State::Data;
                } else if (b >= WILL && b <= DONT) {
                    m_command = b;
                    m_state = State::Option;
                } else if (b == SB) {
                    m_sub.clear();
                    m_state = State::Sub;
                } else {
                    m_state = State::Data;
                }
                break;
            case State::Option:
                negotiations.emplace_back(m_command, b);
                m_state = State::Data;
                break;
            case State::Sub:
                if (b == IAC)
                    m_state = State::SubIac;
                else
                    m_sub += c;
                break;
            case State::SubIac:
                if (b == SE) {
                    subnegotiations.push_back(m_sub);
                    m_state = State::Data;
                } else {
                    m_sub += c;
                    m_state = State::Sub;
                }
                break;
            }
        }
    }

    bool saw(std::uint8_t command, std::uint8_t option) const {
        for (const auto& n : negotiations)
            if (n.first == command && n.second == option)
                return true;
        return false;
    }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State m_state = State::Data;
    std::uint8_t m_command = 0;
    QByteArray m_sub;
};

class TelnetPeer final {
public:
    TelnetPeer() {
        ats::test::ensureQtApplication(); // the server's notifier needs the application's event loop
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the test exchange cannot listen: " +
                                     m_server.errorString().toStdString());
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    ~TelnetPeer() {
        // The sockets go with the server; their last signals must not reach the records freed before.
        for (auto& c : m_connections)
            QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
    }
    TelnetPeer(const TelnetPeer&) = delete;
    TelnetPeer& operator=(const TelnetPeer&) = delete;

    quint16 port() const { return m_server.serverPort(); }
    std::size_t connectionCount() const { return m_connections.size(); }
    PeerConnection& connection(std::size_t i) { return *m_connections.at(i); }
    PeerConnection& last() { return *m_connections.back(); }

    // Sent to every new connection as soon as it is accepted.
    void setGreeting(QByteArray greeting) { m_greeting = std::move(greeting); }

    // The newest connection stops reading: what the other side sends piles up in its buffers.
    void stopReading() {
        last().reading = false;
        last().socket->setReadBufferSize(4096);
        last().socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    }

    void send(const QByteArray& bytes) {
        last().socket->write(bytes);
        last().socket->flush();
    }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto connection = std::make_unique<PeerConnection>();
            PeerConnection* c = connection.get();
            c->socket = socket;
            m_connections.push_back(std::move(connection));
            QObject::connect(socket, &QTcpSocket::readyRead, [c] {
                if (c->reading)
                    c->feed(c->socket->readAll());
            });
            QObject::connect(socket, &QTcpSocket::disconnected, [c] {
                c->feed(c->socket->readAll());
                c->disconnected = true;
            });
            if (!m_greeting.isEmpty()) {
                socket->write(m_greeting);
                socket->flush();
            }
        }
    }

    QTcpServer m_server;
    QByteArray m_greeting;
    std::vector<std::unique_ptr<PeerConnection>> m_connections;
};

} // namespace ats::links::test
