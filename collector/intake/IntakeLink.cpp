/*
 * Joins the intake and the link manager in both directions: received chunks and buffer resets
 * arrive through Qt connections, while prompt answers and timer restarts go back as plain
 * forwarded calls.
 */
#include "collector/intake/IntakeLink.h"

#include "collector/intake/Intake.h"
#include "collector/links/LinkManager.h"

#include <string_view>

namespace ats::intake {

bool LinkManagerIntakeLink::answerPassword() {
    return m_manager.answerPassword();
}

bool LinkManagerIntakeLink::answerPressEnter() {
    return m_manager.answerPressEnter();
}

void LinkManagerIntakeLink::restartDataAbsenceTimer() {
    m_manager.restartDataAbsenceTimer();
}

void connectLinkToIntake(links::LinkManager& manager, Intake& intake) {
    QObject::connect(
        &manager, &links::LinkManager::chunkReceived, &intake, [&intake](const QByteArray& data) {
            // The view borrows the byte array's memory, so it is valid only during this call.
            intake.ReceiveChunk(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        });
    QObject::connect(&manager, &links::LinkManager::lineBufferResetRequested, &intake,
                     [&intake] { intake.resetLineBuffer(); });
}

} // namespace ats::intake
