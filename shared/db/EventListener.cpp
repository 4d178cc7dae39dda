#include "shared/db/EventListener.h"

#include "shared/cnst/Codepage.h"
#include "shared/db/Connection.h"
#include "shared/db/FirebirdApi.h"

#include <ibase.h>

#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace ats::db {

namespace {

constexpr std::size_t kCountSize = 4;
// The first byte of an event parameter block (EPB_version1 of the server sources).
constexpr unsigned char kEventBlockVersion = 1;

} // namespace

std::vector<unsigned char> eventBlock(const QStringList& names, const std::vector<unsigned>& counts) {
    std::vector<unsigned char> block{kEventBlockVersion};
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::string name = cnst::toCp1251(names[i]);
        if (name.empty() || name.size() > 255)
            throw DbError(ErrorClass::Other, 0, 0,
                          "Event name '" + names[i].toStdString() + "' is empty or too long",
                          "Listening for database events");
        block.push_back(static_cast<unsigned char>(name.size()));
        block.insert(block.end(), name.begin(), name.end());
        const unsigned count =
            static_cast<std::size_t>(i) < counts.size() ? counts[static_cast<std::size_t>(i)] : 0;
        // Counts are little-endian 32-bit numbers.
        for (std::size_t byte = 0; byte < kCountSize; ++byte)
            block.push_back(static_cast<unsigned char>(count >> (8 * byte)));
    }
    return block;
}

std::vector<unsigned> eventBlockCounts(const std::vector<unsigned char>& block) {
    std::vector<unsigned> counts;
    std::size_t i = 1; // after the version byte
    while (i < block.size()) {
        const std::size_t length = block[i];
        i += 1 + length;
        if (i + kCountSize > block.size())
            break;
        unsigned count = 0;
        for (std::size_t byte = 0; byte < kCountSize; ++byte)
            count |= static_cast<unsigned>(block[i + byte]) << (8 * byte);
        counts.push_back(count);
        i += kCountSize;
    }
    return counts;
}

// What the library's thread and the owner share: the owner clears it (under the
// lock) before it goes away, so no late notification can reach a destroyed listener.
struct EventListener::Shared {
    std::mutex mutex;
    EventListener* owner = nullptr;
};

class EventListener::Callback final
    : public Firebird::IEventCallbackImpl<EventListener::Callback, Firebird::ThrowStatusWrapper> {
public:
    Callback(std::shared_ptr<Shared> shared, unsigned serial)
        : m_shared(std::move(shared)), m_serial(serial) {}

    void addRef() override { ++m_references; }
    int release() override {
        if (--m_references == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    // Runs on a thread of the client library.
    void eventCallbackFunction(unsigned length, const unsigned char* events) override {
        // A zero length means the request was cancelled or the attachment ended.
        if (length == 0 || events == nullptr)
            return;
        std::vector<unsigned char> updated(events, events + length);
        const std::lock_guard lock(m_shared->mutex);
        if (EventListener* owner = m_shared->owner) {
            QMetaObject::invokeMethod(
                owner,
                [owner, serial = m_serial, updated = std::move(updated)]() mutable {
                    owner->deliver(serial, std::move(updated));
                },
                Qt::QueuedConnection);
        }
    }

private:
    std::shared_ptr<Shared> m_shared;
    const unsigned m_serial;
    std::atomic<int> m_references{1};
};

EventListener::EventListener(Connection& connection, QStringList names, QObject* parent)
    : QObject(parent), m_connection(connection), m_names(std::move(names)),
      m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
}

EventListener::~EventListener() {
    stop();
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
}

void EventListener::start() {
    if (m_events != nullptr)
        return;
    m_block = eventBlock(m_names, std::vector<unsigned>(static_cast<std::size_t>(m_names.size()), 0));
    m_baselineSet = false;
    // A fresh callback per start: reports still queued for an earlier one are recognised and dropped.
    m_callback = new Callback(m_shared, ++m_serial);
    try {
        // The engine's event thread calls the callback without holding anything a cancel waits for,
        // so it may still be inside it (or about to enter it) when stop() has cancelled the request:
        // the connection keeps the callback alive until the attachment ends.
        m_connection.keepUntilDetached(m_callback);
        queue();
    } catch (const DbError&) {
        releaseCallback();
        throw;
    }
}

void EventListener::releaseCallback() noexcept {
    if (m_callback != nullptr) {
        m_callback->release();
        m_callback = nullptr;
    }
}

void EventListener::queue() {
    Firebird::IAttachment* attachment = m_connection.handle();
    // The request that just fired goes first: over the network the client library hands its slot
    // to the next request, and releasing it afterwards would cancel that new request.
    fb::releaseQuietly(m_events);
    m_events = fb::call("Listening for database events", [&](auto* status) {
        return attachment->queEvents(status, m_callback, static_cast<unsigned>(m_block.size()),
                                     m_block.data());
    });
}

void EventListener::stop() noexcept {
    // A failed cancel means the attachment is already gone and took the request with it.
    fb::endQuietly(m_events, [](auto* events, auto* status) { events->cancel(status); });
    releaseCallback();
}

void EventListener::deliver(unsigned serial, std::vector<unsigned char> updated) {
    if (m_events == nullptr || serial != m_serial || updated.size() != m_block.size())
        return;
    const std::vector<unsigned> before = eventBlockCounts(m_block);
    const std::vector<unsigned> after = eventBlockCounts(updated);
    // The server answers a new request at once with the counts so far: that only
    // sets the baseline. Every later answer reports what changed since.
    const bool report = m_baselineSet;
    m_baselineSet = true;
    m_block = std::move(updated);
    // Ask again before reporting, so that a slot that throws does not end listening.
    try {
        queue();
    } catch (const DbError& error) {
        stop();
        emit failed(QString::fromLocal8Bit(error.what()));
        return;
    }
    if (!report)
        return;
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i)
        if (after[i] != before[i])
            emit eventReceived(m_names[static_cast<qsizetype>(i)], static_cast<int>(after[i] - before[i]));
}

} // namespace ats::db
