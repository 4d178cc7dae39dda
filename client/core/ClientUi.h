#pragma once

#include "shared/errors/ErrorTranslation.h"

#include <QString>

#include <optional>

namespace ats::client {

// Every message box of the client goes through this interface: the windows show real boxes, tests
// put a recording implementation in its place so that no modal dialog ever opens.
class ClientUi {
public:
    virtual ~ClientUi() = default;
    // A box of the given kind with one OK button; returns when it is closed.
    virtual void showMessage(errors::MessageKind kind, const QString& text) = 0;
    // A Yes/No confirmation; true for Yes.
    virtual bool confirm(const QString& text) = 0;
};

struct Credentials {
    QString name;
    QString password; // never logged or shown
};

// The login, set-password and unlock dialogs.
class LoginPrompt {
public:
    virtual ~LoginPrompt() = default;
    // Asks for a user name and password. attempt counts from 1; from the second attempt on the
    // dialog tells that the previous one was refused. nullopt when the user cancels.
    virtual std::optional<Credentials> askCredentials(const QString& lastUserName, int attempt) = 0;
    // Asks a user who has no password yet for a new one (typed twice, non-empty). nullopt: cancelled.
    virtual std::optional<QString> askNewPassword(const QString& userName) = 0;
    // Asks the locked program's user for the password; the name is shown read-only. nullopt: cancelled.
    virtual std::optional<QString> askUnlockPassword(const QString& userName, bool previousRefused) = 0;
};

} // namespace ats::client
