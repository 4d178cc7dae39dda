/*
 * Replaces dialogs with lines on standard error, so nothing waits for a user.
 */
#include "client/core/ConsoleUi.h"

#include <iostream>

namespace ats::client {

void ConsoleUi::showMessage(errors::MessageKind kind, const QString& text) {
    // Every kind except Error, warnings included, is labelled "note".
    const char* what = kind == errors::MessageKind::Error ? "error" : "note";
    std::cerr << "AtsRingtally " << what << ": " << text.toLocal8Bit().constData() << std::endl;
}

bool ConsoleUi::confirm(const QString& text) {
    std::cerr << "AtsRingtally: " << text.toLocal8Bit().constData() << " -> No (unattended run)" << std::endl;
    return false;
}

} // namespace ats::client
