#pragma once

#include "collector/links/Link.h"
#include "collector/links/LinkSettings.h"
#include "collector/logs/TextLogs.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace ats::links {

class TelnetLink;
class SerialLink;

enum class LinkState { Closed, Opening, Open };

// Finds a text of the chosen language file: section and key, e.g. "MenuItems", "ConnectToATS".
// nullopt when the language has none; the built-in text is used then.
using LanguageLookup = std::function<std::optional<QString>(std::string_view section, std::string_view key)>;

// Owns the collector's live link (the Telnet session or the serial port, as [ATS] LinkType chooses)
// and everything around it: the connect command, the dialogue after opening (user name,
// initialisation strings) and before closing (closing strings), the answers to the exchange's
// prompts, the link notices in the text logs, the connect captions, auto-connect and the
// data-absence timer ConnectATSTimer with its reconnect.
//
// Connecting never blocks the event loop: an attempt ends in the link being open, or in the failure
// notice (connectFailed) at the latest when the configured time limit has passed.
class LinkManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkManager)

public:
    static constexpr std::string_view CaptionSection = "MenuItems";
    static constexpr std::string_view ConnectToATS = "ConnectToATS";
    static constexpr std::string_view DisconnectFromATS = "DisconnectFromATS";
    static constexpr std::string_view DefaultConnectCaption = "Connect to ATS";
    static constexpr std::string_view DefaultDisconnectCaption = "Disconnect from ATS";

    // logs must outlive the manager. The link is of the kind settings.linkType names; setSettings()
    // changes the kind when the link is closed (an open link changes once it has closed).
    LinkManager(logs::TextLogs& logs, LinkSettings settings, QObject* parent = nullptr);
    ~LinkManager() override;

    // The values in effect (after the settings dialog, for instance). Host and port reach the
    // Telnet session only at the next connect command; the data-absence interval changes at once.
    void setSettings(LinkSettings settings);
    const LinkSettings& settings() const { return m_settings; }

    // The configured exchange type (ATS_TYPE); types 6, 54 and 64 get the user name after opening.
    void setExchangeType(int atsType) { m_atsType = atsType; }
    int exchangeType() const { return m_atsType; }

    void setLanguageLookup(LanguageLookup lookup);
    // Reads the captions again (the language changed) and tells about them.
    void retranslate();

    // Asked before the connect command closes an open link (the operator's login); false keeps it open.
    void setCloseApproval(std::function<bool()> approve) { m_closeApproval = std::move(approve); }
    // Sends the alarm mail after a data-absence reconnect when psReconnectToATSWhenDataAbsent_SendEmail
    // is on. It must not throw; a failed mail changes nothing here.
    void setAlarmMail(std::function<void()> send) { m_alarmMail = std::move(send); }

    Link& link() { return *m_link; }
    LinkKind linkKind() const { return m_link->kind(); }
    LinkState state() const;
    bool isOpen() const { return m_link->isOpen(); }
    // "Disconnect from ATS" while the link is open, "Connect to ATS" otherwise (language permitting).
    QString connectCaption() const;
    // The first status bar panel: twelve blanks and "Telnet" or the serial port's name.
    QString statusPanelText() const;

    // The connect menu items: a closed link opens with the host and port (or port settings) of the
    // settings in effect; an open link closes once the close approval agrees. Ignored while an
    // attempt to open is under way.
    void connectCommand();
    // End of start-up: the connect command once, when miAutoConnectATS_Checked is on and the link is closed.
    void autoConnect();
    // Closes the link (closing strings first) or abandons an attempt; for the program's end.
    void closeLink();

    // Around the settings dialog: stops the data-absence timer and closes the link, returning whether
    // it was open; afterwards reopens it (to the host and port it had) and restarts the timer.
    bool suspendForSettings();
    void resumeAfterSettings(bool wasOpen);

    // The intake's answers to the exchange's prompts, for the Telnet session only (false otherwise or
    // when the session is not open): the configured password as a line, and a single line feed.
    bool answerPassword();
    bool answerPressEnter();

    // ConnectATSTimer. The interval is psReconnectToATSWhenDataAbsent minutes; with 0 it stays off.
    void startDataAbsenceTimer();
    void stopDataAbsenceTimer();
    // A finished live line: the timer counts its full interval anew from now.
    void restartDataAbsenceTimer();
    bool isDataAbsenceTimerActive() const { return m_dataAbsenceTimer.isActive(); }
    // How long until the silence counts as a lost link (the timer's remaining time; 0 when it is off).
    std::chrono::milliseconds dataAbsenceRemaining() const {
        return m_dataAbsenceTimer.isActive() ? m_dataAbsenceTimer.remainingTimeAsDuration()
                                             : std::chrono::milliseconds(0);
    }
    std::chrono::milliseconds dataAbsenceInterval() const { return m_dataAbsenceInterval; }
    // Set from the minutes by setSettings(); a finer interval for tests and tools.
    void setDataAbsenceInterval(std::chrono::milliseconds interval);

    // One tick of ConnectATSTimer: close, reconnect to where the last connect command went, restart
    // the timer and send the alarm mail. The notices of this reconnect go to the ats log only when
    // psReconnectToATSWhenDataAbsent_WriteInATSLog is on (always to the service log).
    void reconnectAfterDataAbsence();

signals:
    // Data bytes of the exchange, once and in order (code page 1251 text in practice).
    void chunkReceived(const QByteArray& data);
    // The Telnet session opened: the intake empties LineBuffer.
    void lineBufferResetRequested();
    void connectCaptionChanged(const QString& caption);
    void stateChanged();
    // An attempt to open failed; the failure notice is written. The window adds
    // logs::NoticeConnectError to memLogFail.
    void connectFailed(const QString& reason);
    // Something went wrong on the open link (it may have closed because of it).
    void linkProblem(const QString& reason);

private:
    // Builds the link of the kind the settings name and wires its signals.
    void makeLink();
    // Replaces a closed link of another kind than the settings name.
    void followLinkType();
    void openLink();
    void onOpened();
    void onOpenFailed(const QString& reason);
    void onClosed();
    void sendStrings(const LinkStrings& strings);
    void sendTelnetLine(std::string_view text);
    void writeNotice(std::string_view notice);
    void applyLinkSettings();
    void updateCaption();
    QString text(std::string_view key, std::string_view builtIn) const;

    logs::TextLogs& m_logs;
    LinkSettings m_settings;
    int m_atsType = 0;
    std::unique_ptr<Link> m_link;
    TelnetLink* m_telnet = nullptr; // m_link when it is the Telnet session
    SerialLink* m_serial = nullptr; // m_link when it is the serial port
    LanguageLookup m_language;
    std::function<bool()> m_closeApproval;
    std::function<void()> m_alarmMail;
    QTimer m_dataAbsenceTimer;
    std::chrono::milliseconds m_dataAbsenceInterval{0};
    // While set, link notices use this instead of psWrite_ATS_Log (a data-absence reconnect).
    std::optional<bool> m_atsLogOverride;
    QString m_caption;
};

} // namespace ats::links
