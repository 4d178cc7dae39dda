/*
 * Runs the Telnet session as a state machine that goes from Closed through Connecting to Open,
 * with a socket and a libtelnet state that open() creates and releaseSocket() gives up together.
 * Received blocks pass through withoutCompression into telnet_recv, whose events collect the data
 * that onReadyRead then emits; telnet_send takes the opposite way and its events write to the
 * socket. The event handler only records errors and stalls, and the code that called libtelnet
 * acts on them after the call returns. A session that ends is marked Closed and released before
 * closed() is emitted, so a receiver may open the link again.
 */
#include "collector/links/TelnetLink.h"

#include "shared/cnst/Codepage.h"

#include <QTcpSocket>

#include <libtelnet.h>

namespace ats::links {

namespace {

// What the session agrees to. us: the exchange may ask us to DO it (we answer WILL); him: the
// exchange may offer to do it (we answer DO). Every option missing here is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// Only the ends of the range 251 to 254 are named: it covers WILL, WONT, DO and DONT, which are
// each followed by one option byte.
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
// COMPRESS2 (MCCP version 2): its subnegotiation starts a zlib stream in libtelnet.
constexpr unsigned char kCompress2 = 86;

} // namespace

TelnetLink::TelnetLink(QObject* parent) : Link(parent) {
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &TelnetLink::onConnectTimeout);
}

// releaseSocket disconnects the socket before aborting it, so no slot of this object runs during
// destruction.
TelnetLink::~TelnetLink() {
    m_connectTimer.stop();
    releaseSocket();
}

// A session already open stays on its old connection; the new values count from the next open().
void TelnetLink::setEndpoint(std::string host, int port) {
    m_host = std::move(host);
    m_port = port;
}

QString TelnetLink::endpointText() const {
    return (m_host ? cnst::fromCp1251(*m_host) : QStringLiteral("(none)")) + QLatin1Char(':') +
           QString::number(m_port);
}

void TelnetLink::open() {
    if (m_state != State::Closed)
        return;
    if (!m_host || m_host->empty()) {
        emit openFailed(QStringLiteral("Telnet: no host to connect to (no connect command has set one)"));
        return;
    }
    // Has to come before the cast to quint16 below, which would wrap: 65559 would turn into port
    // 23.
    if (m_port < 1 || m_port > 65535) {
        emit openFailed(QStringLiteral("Telnet: port %1 is out of range").arg(m_port));
        return;
    }
    // Created before the socket, so a failure here leaves nothing to release. The last argument is
    // what telnetEvent gets back as self.
    m_telnet = telnet_init(kOptions, &TelnetLink::telnetEvent, 0, this);
    if (m_telnet == nullptr) {
        emit openFailed(
            QStringLiteral("Telnet: the protocol state for %1 could not be created").arg(endpointText()));
        return;
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TelnetLink::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TelnetLink::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TelnetLink::onDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TelnetLink::onReadyRead);
    // State and timer are set before connecting, because the slots ignore what happens in state
    // Closed and an error raised during connectToHost would be lost.
    m_state = State::Connecting;
    m_connectTimer.start(m_connectTimeout);
    m_socket->connectToHost(cnst::fromCp1251(*m_host), static_cast<quint16>(m_port));
}

void TelnetLink::onConnected() {
    if (m_state != State::Connecting)
        return;
    m_connectTimer.stop();
    m_state = State::Open;
    emit opened();
}

// The state test covers a timeout that arrives when the attempt is already over.
void TelnetLink::onConnectTimeout() {
    if (m_state != State::Connecting)
        return;
    failAttempt(QStringLiteral("Telnet: no connection to %1 within %2 s")
                    .arg(endpointText())
                    .arg(static_cast<double>(m_connectTimeout.count()) / 1000.0));
}

void TelnetLink::onSocketError() {
    if (m_socket == nullptr)
        return;
    // The text is taken first, since both calls below release the socket.
    const QString reason = QStringLiteral("Telnet %1: %2").arg(endpointText(), m_socket->errorString());
    if (m_state == State::Connecting)
        failAttempt(reason);
    else if (m_state == State::Open)
        dropSession(m_socket->error() == QAbstractSocket::RemoteHostClosedError ? QString() : reason);
}

// Does nothing when onSocketError has already ended the session, so closed() is emitted once.
void TelnetLink::onDisconnected() {
    if (m_state == State::Open)
        dropSession({});
}

void TelnetLink::failAttempt(const QString& reason) {
    m_connectTimer.stop();
    m_state = State::Closed;
    releaseSocket();
    emit openFailed(reason);
}

void TelnetLink::dropSession(const QString& reason) {
    if (m_state != State::Open)
        return;
    // What arrived before the connection broke still belongs to the exchange's output.
    onReadyRead();
    // Delivering the last data can itself end the session, through a protocol error or a receiver
    // that calls close(). closed() has then been emitted already.
    if (m_state != State::Open)
        return;
    m_state = State::Closed;
    releaseSocket();
    if (!reason.isEmpty())
        emit problem(reason);
    emit closed();
}

// Closing during an attempt abandons it without any signal, neither openFailed() nor closed().
void TelnetLink::close() {
    if (m_state == State::Connecting) {
        m_connectTimer.stop();
        m_state = State::Closed;
        releaseSocket();
        return;
    }
    if (m_state != State::Open)
        return;
    // Set first so that the signals the socket emits while it shuts down don't reach dropSession
    // and lead to a second closed(). Data that arrives from here on is not handed on.
    m_state = State::Closed;
    // Hand over what is still queued (the closing strings), then close our side.
    m_socket->flush();
    m_socket->disconnectFromHost();
    // Blocks for at most two seconds; releaseSocket aborts whatever is left after that.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(2000);
    releaseSocket();
    emit closed();
}

// Copies the block byte by byte and leaves out subnegotiations for option 86: from 255 250 86 255
// 240 65 only 65 remains. As m_rawState outlives the call, a sequence may be split between blocks
// at any byte, and the result may be empty although the block was not.
QByteArray TelnetLink::withoutCompression(const QByteArray& raw) {
    QByteArray out;
    out.reserve(raw.size());
    const auto put = [&out](unsigned char b) { out.append(static_cast<char>(b)); };
    // IAC, IAC SB and the IAC inside a subnegotiation are held back until the next byte shows what
    // they start, so that a dropped subnegotiation leaves nothing of itself in the stream.
    for (const char ch : raw) {
        const auto b = static_cast<unsigned char>(ch);
        // Set again when a byte ends a subnegotiation irregularly and has to be looked at a second
        // time in its new state.
        bool again = true;
        while (again) {
            again = false;
            switch (m_rawState) {
            case RawState::Data:
                if (b == kIac)
                    m_rawState = RawState::Iac;
                else
                    put(b);
                break;
            case RawState::Iac:
                if (b == kSb) {
                    m_rawState = RawState::SubOption;
                } else {
                    // Both bytes are passed on, also for a doubled 255, because undoing the
                    // doubling is libtelnet's part.
                    put(kIac);
                    put(b);
                    m_rawState = (b >= kWill && b <= kDont) ? RawState::Negotiation : RawState::Data;
                }
                break;
            case RawState::Negotiation:
                // The option byte is copied without a look at its value; an option numbered 255
                // would otherwise be taken for the start of a command.
                put(b);
                m_rawState = RawState::Data;
                break;
            case RawState::SubOption:
                if (b == kCompress2) {
                    m_rawState = RawState::Dropped;
                } else {
                    put(kIac);
                    put(kSb);
                    put(b);
                    m_rawState = RawState::Sub;
                }
                break;
            case RawState::Sub:
                if (b == kIac)
                    m_rawState = RawState::SubIac;
                else
                    put(b);
                break;
            case RawState::SubIac:
                // 255 240 ends the subnegotiation, while 255 255 is a data byte within it.
                if (b == kSe || b == kIac) {
                    put(kIac);
                    put(b);
                    m_rawState = b == kSe ? RawState::Data : RawState::Sub;
                } else {
                    // Libtelnet ends the subnegotiation here and reads the byte as a command.
                    put(kIac);
                    // The end is written out and the held 255 starts a new command: 255 250 24 1
                    // 255 253 1 becomes 255 250 24 1 255 240 followed by 255 253 1.
                    put(kSe);
                    m_rawState = RawState::Iac;
                    again = true;
                }
                break;
            case RawState::Dropped:
                if (b == kIac)
                    m_rawState = RawState::DroppedIac;
                break;
            case RawState::DroppedIac:
                if (b == kSe) {
                    m_rawState = RawState::Data;
                } else if (b == kIac) {
                    m_rawState = RawState::Dropped;
                } else {
                    // The dropped part ends without a proper close, and the command that cut it
                    // short is kept: 255 250 86 255 253 1 leaves 255 253 1.
                    m_rawState = RawState::Iac;
                    again = true;
                }
                break;
            }
        }
    }
    return out;
}

// Exactly MaxQueuedBytes may wait; one byte more counts as full.
bool TelnetLink::writeQueueFull() const {
    return m_socket != nullptr && m_socket->bytesToWrite() > MaxQueuedBytes;
}

void TelnetLink::dropStalledSession() {
    const QString reason = QStringLiteral("Telnet %1: the exchange does not take what the link sends (more "
                                          "than %2 bytes wait to be sent); the link is opened again")
                               .arg(endpointText())
                               .arg(MaxQueuedBytes);
    // closed() comes before stalled(), so whoever answers stalled() with a new open() has already
    // been told that the old session is over.
    m_state = State::Closed;
    releaseSocket();
    emit problem(reason);
    emit closed();
    emit stalled();
}

// Can be called with nothing to release. It must not run inside a libtelnet callback, as it frees
// the state libtelnet is still working with.
void TelnetLink::releaseSocket() {
    if (m_socket != nullptr) {
        // Disconnected first because abort() may emit signals. Deletion is deferred because this
        // often runs inside a slot called by the same socket.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_telnet != nullptr) {
        telnet_free(m_telnet);
        m_telnet = nullptr;
    }
    // The next session starts at a clean boundary, not in the middle of a sequence the old one
    // left unfinished.
    m_rawState = RawState::Data;
    m_writeStalled = false;
}

bool TelnetLink::send(std::string_view bytes) {
    if (m_state != State::Open)
        return false;
    // Answers written while receiving may have set the flag, and this result should speak only for
    // the bytes sent now.
    m_writeFailed = false;
    // Calls telnetEvent before it returns, so both write flags are settled on the next line. It
    // also doubles any 255 in the data.
    telnet_send(m_telnet, bytes.data(), bytes.size());
    if (m_writeStalled) {
        dropStalledSession();
        return false;
    }
    if (m_writeFailed)
        emit problem(
            QStringLiteral("Telnet %1: sending failed: %2").arg(endpointText(), m_socket->errorString()));
    return !m_writeFailed;
}

void TelnetLink::onReadyRead() {
    // Tested anew for each block, since a receiver of the previous chunk may have closed the link
    // and released the socket.
    while (m_state == State::Open && m_socket != nullptr && m_socket->bytesAvailable() > 0) {
        const QByteArray raw = withoutCompression(m_socket->read(ReceiveBlockSize));
        m_received.clear();
        m_protocolError.clear();
        telnet_recv(m_telnet, raw.constData(), static_cast<size_t>(raw.size()));
        QByteArray chunk;
        // Emptied before the signal, so a receiver that causes more reading doesn't find this
        // block's data again.
        chunk.swap(m_received);
        if (!chunk.isEmpty())
            emit chunkReceived(chunk);
        // Data decoded ahead of the error has been delivered by now. The state is tested again
        // because its receiver may have closed the link.
        if (!m_protocolError.isEmpty() && m_state == State::Open) {
            // libtelnet cannot go on after such an error; the session is ended.
            const QString reason = QStringLiteral("Telnet %1: %2").arg(endpointText(), m_protocolError);
            m_state = State::Closed;
            releaseSocket();
            emit problem(reason);
            emit closed();
        } else if (m_writeStalled && m_state == State::Open) {
            dropStalledSession();
        }
    }
}

// Static because libtelnet takes a plain C function pointer; self leads back to the object.
void TelnetLink::telnetEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* self) {
    static_cast<TelnetLink*>(self)->handleTelnetEvent(*event);
}

void TelnetLink::handleTelnetEvent(telnet_event_t& event) {
    switch (event.type) {
    case TELNET_EV_DATA:
        m_received.append(event.data.buffer, static_cast<qsizetype>(event.data.size));
        break;
    // Carries the caller's bytes as well as libtelnet's own negotiation answers, so the cap counts
    // both. A partial write is treated as a failure.
    case TELNET_EV_SEND:
        if (m_socket == nullptr || m_socket->write(event.data.buffer, static_cast<qint64>(event.data.size)) !=
                                       static_cast<qint64>(event.data.size))
            m_writeFailed = true;
        else if (writeQueueFull())
            m_writeStalled = true;
        break;
    case TELNET_EV_TTYPE:
        // Only a request is answered. The copy into std::string supplies the terminating zero that
        // a string_view does not promise.
        if (event.ttype.cmd == TELNET_TTYPE_SEND)
            telnet_ttype_is(m_telnet, std::string(TerminalType).c_str());
        break;
    case TELNET_EV_ERROR:
        // The text is copied, and onReadyRead ends the session once telnet_recv has returned.
        m_protocolError =
            QString::fromLocal8Bit(event.error.msg != nullptr ? event.error.msg : "protocol error");
        break;
    default:
        // Negotiation is answered by libtelnet from the option table; warnings about odd
        // sequences from the exchange are not worth ending the session for.
        break;
    }
}

} // namespace ats::links
