#pragma once

#include "shared/widgets/LoginDialog.h"

namespace ats::client {

// The login dialog and, in unlock mode, the dialog that unlocks the locked program (the user name
// is then shown read-only). Double-clicking the program icon asks for the About window.
class TfLogin final : public widgets::LoginDialog {
public:
    enum class Mode { Login, Unlock };

    explicit TfLogin(Mode mode, QWidget* parent = nullptr);
};

} // namespace ats::client
