#pragma once

// What the intake asks of the live link: the answers to the exchange's two prompts and the restart
// of the data-absence timer after every finished live line. The collector wires it to its
// LinkManager; tests record the calls.

namespace ats::links {
class LinkManager;
}

namespace ats::intake {

class Intake;

class IntakeLink {
public:
    virtual ~IntakeLink() = default;

    // Sends the configured Telnet password as a line; false when no Telnet session is open.
    virtual bool answerPassword() = 0;
    // Sends a single line feed; false when no Telnet session is open.
    virtual bool answerPressEnter() = 0;
    // A live line was finished: the data-absence timer counts its full interval anew.
    virtual void restartDataAbsenceTimer() = 0;
};

// The link manager seen from the intake.
class LinkManagerIntakeLink final : public IntakeLink {
public:
    explicit LinkManagerIntakeLink(links::LinkManager& manager) : m_manager(manager) {}

    bool answerPassword() override;
    bool answerPressEnter() override;
    void restartDataAbsenceTimer() override;

private:
    links::LinkManager& m_manager;
};

// Delivers the link's received chunks to the intake and empties its line buffer when a Telnet
// session opens. Both objects must outlive the connections (they are cut when either goes).
void connectLinkToIntake(links::LinkManager& manager, Intake& intake);

} // namespace ats::intake
