#pragma once

#include "collector/logs/LogClock.h"
#include "collector/logs/TextLogs.h"
#include "collector/mail/AlarmMail.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

namespace ats::mail {

// Sends the alarm mail on a worker thread so the collector's event loop keeps running while the
// mail server answers (or does not). The session's lines reach the service log in the thread that
// owns this object, as they happen. A failure is logged and reported by finished(); it changes
// nothing else.
class AlarmMailer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlarmMailer)

public:
    // logs must outlive the mailer. The clock gives the date and time written into the message.
    explicit AlarmMailer(logs::TextLogs& logs, logs::LogClock clock = {}, QObject* parent = nullptr);
    // Ends a mail still under way (quickly) and waits for its thread.
    ~AlarmMailer() override;

    // Starts one mail. False, with a line in the service log, while the previous one is still under way
    // (that one is not given up for the new one).
    bool send(AlarmMailSettings settings);
    bool isBusy() const { return m_busy; }

signals:
    void finished(bool sent, const QString& error);

private:
    void postLogLine(std::string_view line);
    void onWorkerDone(const AlarmMailResult& result);

    logs::TextLogs& m_logs;
    logs::LogClock m_clock;
    std::thread m_worker;
    std::atomic<bool> m_abort{false};
    bool m_busy = false;
};

} // namespace ats::mail
