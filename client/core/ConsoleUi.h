#pragma once

#include "client/core/ClientUi.h"

namespace ats::client {

// The boxes of an unattended run (QUIT): nobody is there to close a box, so every message goes to
// standard error and every question is answered No.
class ConsoleUi final : public ClientUi {
public:
    void showMessage(errors::MessageKind kind, const QString& text) override;
    bool confirm(const QString& text) override;
};

} // namespace ats::client
