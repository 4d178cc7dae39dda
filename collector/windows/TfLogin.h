#pragma once

#include "shared/widgets/LoginDialog.h"

namespace ats::collector {

// The collector's login dialog: user name (the last one filled in) and password. Double-clicking
// the program's icon asks for the About box.
class TfLogin final : public widgets::LoginDialog {
public:
    explicit TfLogin(QWidget* parent = nullptr);
};

} // namespace ats::collector
