/*
 * Runs one mail at a time on a worker thread and brings its log lines and result back as queued
 * calls, so the logs and m_busy are not touched by the worker. send must be called in the thread
 * that owns the object, and that thread needs a running event loop: until onWorkerDone is
 * delivered, the mailer stays busy.
 */
#include "collector/mail/AlarmMailer.h"

#include <QMetaObject>

#include <string>

namespace ats::mail {

AlarmMailer::AlarmMailer(logs::TextLogs& logs, logs::LogClock clock, QObject* parent)
    : QObject(parent), m_logs(logs), m_clock(std::move(clock)) {}

AlarmMailer::~AlarmMailer() {
    // Set before the join, which would otherwise wait for the session to run its full course.
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
    // Lines and the result still queued for this object are dropped with it.
}

bool AlarmMailer::send(AlarmMailSettings settings) {
    if (m_busy) {
        m_logs.WriteServiceLog(
            "SMTP error: the previous alarm mail is still being sent; this one is skipped");
        return false;
    }
    if (m_worker.joinable())
        m_worker.join(); // the previous worker has reported and is ending
    m_abort = false;
    m_busy = true;
    // Stamped here so that the clock's functions run in the caller's thread, not in the worker.
    std::string dateTime = m_clock.stamp();
    m_worker = std::thread([this, settings = std::move(settings), dateTime = std::move(dateTime)] {
        const AlarmMailResult result = sendAlarmMail(
            settings, dateTime, [this](std::string_view line) { postLogLine(line); }, &m_abort);
        // Queued after the session's log lines, so those are written before finished() is emitted.
        QMetaObject::invokeMethod(
            this, [this, result] { onWorkerDone(result); }, Qt::QueuedConnection);
    });
    return true;
}

void AlarmMailer::postLogLine(std::string_view line) {
    // The text is copied because the view may no longer be valid when the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, text = std::string(line)] { m_logs.WriteServiceLog(text); }, Qt::QueuedConnection);
}

void AlarmMailer::onWorkerDone(const AlarmMailResult& result) {
    if (m_worker.joinable())
        m_worker.join();
    // Cleared before the signal, so a slot connected to finished() can start the next mail at
    // once.
    m_busy = false;
    emit finished(result.sent, QString::fromStdString(result.error));
}

} // namespace ats::mail
