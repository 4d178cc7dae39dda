#pragma once

// The database events a client hears, counted by name, on a connection of their own to the database.

#include "shared/db/Connection.h"
#include "shared/db/EventListener.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"
#include "tests/support/QtWait.h"

#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace ats::test {

class HeardEvents final {
public:
    // Listens for the named events; returns once the server's baseline is in.
    HeardEvents(const db::ConnectionParams& params, const QStringList& names) : m_connection(params) {
        ensureQtApplication();
        m_connection.attach();
        QStringList all = names;
        all << QString::fromLatin1(kSentinel);
        m_listener = std::make_unique<db::EventListener>(m_connection, all);
        QObject::connect(m_listener.get(), &db::EventListener::eventReceived,
                         [this](const QString& name, int count) { m_counts[name.toStdString()] += count; });
        m_listener->start();
        if (!runEventsUntil([this] { return m_listener->isArmed(); }, kPatience))
            throw std::runtime_error("the event listener got no baseline from the server");
    }
    ~HeardEvents() { m_listener.reset(); }
    HeardEvents(const HeardEvents&) = delete;
    HeardEvents& operator=(const HeardEvents&) = delete;

    // Commits an event of its own and waits for it: whatever was committed before has been heard then.
    // Returns the counts heard so far by name (names never heard are absent).
    std::map<std::string, int> settle() {
        const int sentinels = m_counts[kSentinel];
        {
            db::Transaction write(m_connection, db::TransactionMode::Write);
            db::Statement(write, std::string("EXECUTE BLOCK AS BEGIN POST_EVENT '") + kSentinel + "'; END")
                .execute();
            write.commit();
        }
        if (!runEventsUntil([&] { return m_counts[kSentinel] > sentinels; }, kPatience))
            throw std::runtime_error("the sentinel event never arrived");
        std::map<std::string, int> heard = m_counts;
        heard.erase(kSentinel);
        return heard;
    }

private:
    static constexpr const char* kSentinel = "TEST_EVENTS_SETTLED";
    // Only guards against a hang; events normally arrive at once.
    static constexpr std::chrono::seconds kPatience{30};

    db::Connection m_connection;
    std::unique_ptr<db::EventListener> m_listener;
    std::map<std::string, int> m_counts;
};

} // namespace ats::test
