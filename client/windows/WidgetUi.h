#pragma once

#include "client/core/ClientUi.h"

#include <functional>

class QWidget;

namespace ats::client {

class DataModule;

// Message boxes as real windows. On a platform without a screen to click (offscreen, minimal) a
// box would wait for ever: the text goes to the standard error stream instead and a confirmation
// is answered No.
class WidgetUi final : public ClientUi {
public:
    void showMessage(errors::MessageKind kind, const QString& text) override;
    bool confirm(const QString& text) override;

    // True when boxes can be seen and answered.
    static bool interactive();
};

// The login, set-password and unlock dialogs, translated into the current language.
class WidgetLoginPrompt final : public LoginPrompt {
public:
    explicit WidgetLoginPrompt(DataModule& dataModule);

    std::optional<Credentials> askCredentials(const QString& lastUserName, int attempt) override;
    std::optional<QString> askNewPassword(const QString& userName) override;
    std::optional<QString> askUnlockPassword(const QString& userName, bool previousRefused) override;

private:
    void translate(QWidget* window) const;
    void showAbout(QWidget* parent) const;

    DataModule& m_dataModule;
};

} // namespace ats::client
