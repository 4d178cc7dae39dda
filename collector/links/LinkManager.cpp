/*
 * Runs one link through connecting, the dialogue around it and recovery from silence. Commands and
 * timer ticks start an open or close, and the link's signals then bring the result to onOpened(),
 * onOpenFailed() and onClosed(), which write the notices and report the new state. Those signals
 * can fire inside open() or close(), so the ats log override must be in place before either call.
 * The link state is not stored here but read from the link itself.
 */
#include "collector/links/LinkManager.h"

#include "collector/links/SerialLink.h"
#include "collector/links/TelnetLink.h"
#include "shared/cnst/Codepage.h"

#include <algorithm>
#include <array>
#include <string>

namespace ats::links {

namespace {

// Exchange types that want the user name right after the session opens (the Panasonic KX-TDA / KX-TDE
// variants A, C and B).
constexpr std::array<int, 3> kUserNameTypes{6, 54, 64};

constexpr std::string_view kCr = "\r";
constexpr std::string_view kCrLf = "\r\n";
constexpr char kTransmitChar = '\x01';

// A negative count becomes 0, which leaves the timer off; 5 gives 300000 ms.
constexpr std::chrono::milliseconds minutes(int count) {
    return std::chrono::milliseconds(std::chrono::minutes(count < 0 ? 0 : count));
}

} // namespace

LinkManager::LinkManager(logs::TextLogs& logs, LinkSettings settings, QObject* parent)
    : QObject(parent), m_logs(logs), m_settings(std::move(settings)) {
    // The link must exist before connectCaption(), which asks it whether it is open.
    makeLink();
    connect(&m_dataAbsenceTimer, &QTimer::timeout, this, &LinkManager::reconnectAfterDataAbsence);
    m_dataAbsenceInterval = minutes(m_settings.psReconnectToATSWhenDataAbsent);
    m_caption = connectCaption();
}

void LinkManager::makeLink() {
    // Null on the first call, from the constructor. Later the old link is cut off here, so nothing
    // it emits while the assignment to m_link below destroys it gets back into the manager.
    if (m_link)
        m_link->disconnect(this);
    m_telnet = nullptr;
    m_serial = nullptr;
    if (m_settings.linkType == LinkKind::Serial) {
        auto serial = std::make_unique<SerialLink>();
        m_serial = serial.get();
        m_serial->setPortSettings(m_settings.comPort);
        m_link = std::move(serial);
    } else {
        auto telnet = std::make_unique<TelnetLink>();
        m_telnet = telnet.get();
        m_link = std::move(telnet);
    }
    connect(m_link.get(), &Link::opened, this, &LinkManager::onOpened);
    connect(m_link.get(), &Link::openFailed, this, &LinkManager::onOpenFailed);
    connect(m_link.get(), &Link::closed, this, &LinkManager::onClosed);
    // Queued: the link is still inside its own handler when it reports.
    connect(m_link.get(), &Link::stalled, this, &LinkManager::reconnectAfterDataAbsence,
            Qt::QueuedConnection);
    connect(m_link.get(), &Link::chunkReceived, this, &LinkManager::chunkReceived);
    connect(m_link.get(), &Link::problem, this, &LinkManager::linkProblem);
}

// An open or opening link is left alone; the kind then changes when a later setSettings() or
// openLink() finds it closed.
void LinkManager::followLinkType() {
    if (m_link->kind() == m_settings.linkType || state() != LinkState::Closed)
        return;
    makeLink();
    // A new Telnet session has not been given its endpoint yet, and resumeAfterSettings() opens
    // without passing through connectCommand().
    applyLinkSettings();
    emit stateChanged();
}

LinkManager::~LinkManager() {
    m_dataAbsenceTimer.stop();
    // The link goes away with the manager; nothing it reports now reaches the logs.
    m_link->disconnect(this);
}

void LinkManager::setSettings(LinkSettings settings) {
    m_settings = std::move(settings);
    // A closed link becomes the kind the settings name at once; an open one when it has closed.
    followLinkType();
    setDataAbsenceInterval(minutes(m_settings.psReconnectToATSWhenDataAbsent));
}

void LinkManager::setLanguageLookup(LanguageLookup lookup) {
    m_language = std::move(lookup);
    retranslate();
}

void LinkManager::retranslate() {
    m_caption = connectCaption();
    emit connectCaptionChanged(m_caption);
}

QString LinkManager::text(std::string_view key, std::string_view builtIn) const {
    if (m_language) {
        if (std::optional<QString> translated = m_language(CaptionSection, key))
            return *translated;
    }
    return QString::fromLatin1(builtIn.data(), static_cast<qsizetype>(builtIn.size()));
}

QString LinkManager::connectCaption() const {
    return isOpen() ? text(DisconnectFromATS, DefaultDisconnectCaption)
                    : text(ConnectToATS, DefaultConnectCaption);
}

// Emits only when the text really differs, unlike retranslate(), which announces the caption every
// time.
void LinkManager::updateCaption() {
    const QString caption = connectCaption();
    if (caption != m_caption) {
        m_caption = caption;
        emit connectCaptionChanged(m_caption);
    }
}

QString LinkManager::statusPanelText() const {
    return QString(12, QLatin1Char(' ')) + m_link->name();
}

LinkState LinkManager::state() const {
    if (m_link->isOpen())
        return LinkState::Open;
    return m_link->isOpening() ? LinkState::Opening : LinkState::Closed;
}

void LinkManager::applyLinkSettings() {
    if (m_telnet != nullptr) {
        m_telnet->setEndpoint(m_settings.telnet.Host, m_settings.telnet.Port);
        m_telnet->setConnectTimeout(std::chrono::seconds(m_settings.telnet.ConnectTimeoutSeconds));
    }
    if (m_serial != nullptr)
        m_serial->setPortSettings(m_settings.comPort);
}

void LinkManager::connectCommand() {
    switch (state()) {
    case LinkState::Opening:
        return; // the attempt ends by itself, at the latest at its time limit
    case LinkState::Open:
        // Without an approval callback the link closes unasked. Only this command asks; a
        // data-absence reconnect calls closeLink() directly.
        if (m_closeApproval && !m_closeApproval())
            return;
        closeLink();
        return;
    case LinkState::Closed:
        applyLinkSettings();
        openLink();
        return;
    }
}

void LinkManager::autoConnect() {
    if (m_settings.miAutoConnectATS_Checked && state() == LinkState::Closed)
        connectCommand();
}

void LinkManager::openLink() {
    if (state() != LinkState::Closed)
        return;
    followLinkType();
    m_link->open();
    emit stateChanged();
}

void LinkManager::closeLink() {
    // An abandoned attempt emits no signal, so the override is cleared and the state reported
    // here; for an open link onClosed() does the reporting.
    if (m_link->isOpening()) {
        m_link->close();
        m_atsLogOverride.reset();
        emit stateChanged();
        return;
    }
    if (!m_link->isOpen())
        return;
    // The exchange may already be gone; a failed send must not keep the link open.
    sendStrings(m_settings.sendBeforeClose);
    m_link->close();
}

void LinkManager::sendTelnetLine(std::string_view text) {
    // The session ends every line it sends with CR LF.
    std::string line(text);
    line += kCrLf;
    m_link->send(line);
}

// Over Telnet a string "AB" is handed to the link as AB CR CR LF: one CR is added here and
// sendTelnetLine() adds CR LF. The serial port gets just the two characters. Empty strings are
// skipped, so they send no bare line end.
void LinkManager::sendStrings(const LinkStrings& strings) {
    for (const std::string& s : strings) {
        if (s.empty())
            continue;
        if (m_link->kind() == LinkKind::Telnet)
            sendTelnetLine(s + std::string(kCr));
        else
            m_link->send(s);
    }
}

void LinkManager::onOpened() {
    updateCaption();
    if (m_link->kind() == LinkKind::Telnet) {
        // The name goes out before the initialisation strings, and an empty one still sends its
        // line end.
        if (std::find(kUserNameTypes.begin(), kUserNameTypes.end(), m_atsType) != kUserNameTypes.end())
            sendTelnetLine(m_settings.telnet.UserName + std::string(kCr));
        sendStrings(m_settings.sendAfterOpen);
    } else {
        sendStrings(m_settings.sendAfterOpen);
        if (m_settings.psTransmitChar)
            m_link->send(std::string_view(&kTransmitChar, 1));
    }
    writeNotice(logs::NoticeConnectOpen);
    // Cleared only after the notice, which still needs it.
    m_atsLogOverride.reset();
    if (m_link->kind() == LinkKind::Telnet)
        emit lineBufferResetRequested();
    emit stateChanged();
}

void LinkManager::onOpenFailed(const QString& reason) {
    writeNotice(logs::NoticeConnectError);
    m_atsLogOverride.reset();
    emit connectFailed(reason);
    emit stateChanged();
}

void LinkManager::onClosed() {
    updateCaption();
    writeNotice(logs::NoticeConnectClose);
    emit stateChanged();
}

// The override is passed on through the shared log settings, so the flag is swapped for this one
// call and then put back for whatever is logged afterwards.
void LinkManager::writeNotice(std::string_view notice) {
    logs::LogSettings& settings = m_logs.settings();
    const bool inEffect = settings.psWrite_ATS_Log;
    if (m_atsLogOverride)
        settings.psWrite_ATS_Log = *m_atsLogOverride;
    m_logs.WriteLinkNotice(notice);
    settings.psWrite_ATS_Log = inEffect;
}

// An attempt still opening is abandoned and gives false, so resumeAfterSettings() does not start
// it again.
bool LinkManager::suspendForSettings() {
    stopDataAbsenceTimer();
    const bool wasOpen = isOpen();
    closeLink();
    return wasOpen;
}

void LinkManager::resumeAfterSettings(bool wasOpen) {
    if (wasOpen)
        openLink(); // where the last connect command went, not the host just typed
    startDataAbsenceTimer();
}

bool LinkManager::answerPassword() {
    if (m_link->kind() != LinkKind::Telnet || !m_link->isOpen())
        return false;
    // Here a single CR LF ends the line, without the extra CR that sendStrings() adds.
    std::string line = m_settings.telnet.Password;
    line += kCrLf;
    return m_link->send(line);
}

bool LinkManager::answerPressEnter() {
    if (m_link->kind() != LinkKind::Telnet || !m_link->isOpen())
        return false;
    return m_link->send("\n");
}

// A running timer starts over with the full new interval, while a stopped one stays stopped until
// startDataAbsenceTimer(), so settings applied between suspendForSettings() and
// resumeAfterSettings() do not start it early.
void LinkManager::setDataAbsenceInterval(std::chrono::milliseconds interval) {
    m_dataAbsenceInterval = interval;
    if (m_dataAbsenceInterval.count() <= 0)
        m_dataAbsenceTimer.stop();
    else if (m_dataAbsenceTimer.isActive())
        m_dataAbsenceTimer.start(m_dataAbsenceInterval);
}

void LinkManager::startDataAbsenceTimer() {
    if (m_dataAbsenceInterval.count() > 0)
        m_dataAbsenceTimer.start(m_dataAbsenceInterval);
}

void LinkManager::stopDataAbsenceTimer() {
    m_dataAbsenceTimer.stop();
}

void LinkManager::restartDataAbsenceTimer() {
    m_dataAbsenceTimer.stop();
    startDataAbsenceTimer();
}

void LinkManager::reconnectAfterDataAbsence() {
    m_atsLogOverride = m_settings.psReconnectToATSWhenDataAbsent_WriteInATSLog;
    closeLink();
    // Set again because closeLink() clears it when it abandons an attempt; otherwise the notices
    // of the new attempt would follow the ordinary flag.
    m_atsLogOverride = m_settings.psReconnectToATSWhenDataAbsent_WriteInATSLog;
    openLink();
    // An attempt still under way keeps the override until it ends (onOpened / onOpenFailed).
    if (!m_link->isOpening())
        m_atsLogOverride.reset();
    // Started whether or not the link opened, so a failed reconnect is tried again after another
    // interval. With an interval of 0 a stalled link still reconnects, but no timer runs
    // afterwards.
    startDataAbsenceTimer();
    if (m_settings.psReconnectToATSWhenDataAbsent_SendEmail && m_alarmMail)
        m_alarmMail();
}

} // namespace ats::links
