#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Firebird {
class IEvents;
}

namespace ats::db {

class Connection;

// Listens for database events (POST_EVENT) on a connection and reports each one on
// the thread this object lives in, which must run a Qt event loop. The server's
// notification arrives on a thread of the client library; it is handed over with
// a queued call, so eventReceived is always emitted on the owner's thread, with the
// number of times the event was posted since the previous report.
class EventListener final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventListener)

public:
    EventListener(Connection& connection, QStringList names, QObject* parent = nullptr);
    ~EventListener() override;

    // Registers interest in the events; the server's first answer (the counts so
    // far) only sets the baseline. Throws DbError.
    void start();
    // Stops listening; reports still queued are dropped. Never throws.
    void stop() noexcept;
    bool isListening() const noexcept { return m_events != nullptr; }
    // True once the server's first answer has set the baseline. The server fills
    // that answer when it sends it, so events committed between start() and this
    // point may be counted into the baseline and not reported.
    bool isArmed() const noexcept { return isListening() && m_baselineSet; }
    const QStringList& names() const noexcept { return m_names; }

signals:
    void eventReceived(const QString& name, int count);
    // Listening ended because the request could not be renewed (e.g. the connection was lost).
    void failed(const QString& message);

private:
    class Callback;
    struct Shared;

    // Called on the owner's thread with the buffer the server filled.
    void deliver(unsigned serial, std::vector<unsigned char> updated);
    void queue();
    void releaseCallback() noexcept;

    Connection& m_connection;
    QStringList m_names;
    std::vector<unsigned char> m_block; // the event parameter block with the known counts
    std::shared_ptr<Shared> m_shared;
    Callback* m_callback = nullptr;
    Firebird::IEvents* m_events = nullptr;
    unsigned m_serial = 0;
    bool m_baselineSet = false;
};

// Builds an event parameter block for the names with the given counts, as
// isc_event_block does (names are at most 255 bytes, cp1251). Exposed for tests.
std::vector<unsigned char> eventBlock(const QStringList& names, const std::vector<unsigned>& counts);
// Reads the counts of an event parameter block, in the order of its names.
std::vector<unsigned> eventBlockCounts(const std::vector<unsigned char>& block);

} // namespace ats::db
