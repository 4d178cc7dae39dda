#pragma once

#include "collector/links/Link.h"

#include <QTimer>

#include <chrono>
#include <optional>
#include <string>

class QTcpSocket;
struct telnet_t;
union telnet_event_t;

namespace ats::links {

// The Telnet session to the exchange (or to a terminal server in front of it): a TCP connection
// whose Telnet protocol is handled by libtelnet. The session reports the terminal type "dumb", lets
// the exchange echo and suppress go-ahead, and refuses every other option. Received data blocks
// (at most 8192 bytes of the wire at a time) are handed on as one chunk each, with the protocol
// removed and doubled IAC bytes undone. A request to compress the stream (the COMPRESS2
// subnegotiation) is dropped unread: the session never inflates what it receives.
//
// What waits to be sent is capped at MaxQueuedBytes: an exchange that sends but never reads would
// otherwise pile up the session's answers without bound. Past the cap the session is dropped and
// stalled() asks for a new one.
//
// The host and port are set only by setEndpoint(); open() connects to the ones last set, so a
// reconnect goes where the last connect command went. An attempt that has not connected within the
// time limit is abandoned and reported as failed.
class TelnetLink final : public Link {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TelnetLink)

public:
    static constexpr std::string_view TerminalType = "dumb";
    static constexpr qint64 ReceiveBlockSize = 8192;
    static constexpr qint64 MaxQueuedBytes = 1024 * 1024;

    explicit TelnetLink(QObject* parent = nullptr);
    ~TelnetLink() override;

    void setEndpoint(std::string host, int port);
    // The host and port the next open() uses; none before the first setEndpoint().
    const std::optional<std::string>& host() const { return m_host; }
    int port() const { return m_port; }

    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    std::chrono::milliseconds connectTimeout() const { return m_connectTimeout; }

    LinkKind kind() const override { return LinkKind::Telnet; }
    QString name() const override { return QStringLiteral("Telnet"); }
    bool isOpen() const override { return m_state == State::Open; }
    bool isOpening() const override { return m_state == State::Connecting; }
    void open() override;
    void close() override;
    bool send(std::string_view bytes) override;

private:
    enum class State { Closed, Connecting, Open };

    static void telnetEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void handleTelnetEvent(telnet_event_t& event);

    void onConnected();
    void onSocketError();
    void onDisconnected();
    void onReadyRead();
    void onConnectTimeout();

    // The raw block without the compression subnegotiations (see the class comment); the state
    // carries over from block to block.
    QByteArray withoutCompression(const QByteArray& raw);
    bool writeQueueFull() const;
    // Ends the session because the exchange does not take what is sent.
    void dropStalledSession();

    void failAttempt(const QString& reason);
    // Ends an open session that broke or was closed by the exchange.
    void dropSession(const QString& reason);
    void releaseSocket();
    QString endpointText() const;

    QTcpSocket* m_socket = nullptr;
    telnet_t* m_telnet = nullptr;
    State m_state = State::Closed;
    std::optional<std::string> m_host;
    int m_port = 23;
    std::chrono::milliseconds m_connectTimeout{15000};
    QTimer m_connectTimer;
    QByteArray m_received;   // data bytes of the block being decoded
    QString m_protocolError; // set by libtelnet's error event while a block is decoded
    bool m_writeFailed = false;
    bool m_writeStalled = false;
    enum class RawState { Data, Iac, Negotiation, SubOption, Sub, SubIac, Dropped, DroppedIac };
    RawState m_rawState = RawState::Data;
};

} // namespace ats::links
