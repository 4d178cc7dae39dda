#pragma once

class QDialog;
class QDialogButtonBox;

namespace ats::widgets {

// The OK and Cancel buttons of a dialog ("btOk", the default, and "btCancel", so the
// translator finds them), wired to accept and reject.
QDialogButtonBox* okCancelButtons(QDialog& dialog);

} // namespace ats::widgets
