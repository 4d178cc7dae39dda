#pragma once

#include <QIcon>

namespace ats::collector {

// The collector's own icon (window, tray, dialogs), built into the program.
QIcon programIcon();

// An icon of the desktop's theme, else the standard icon of the style (for the toolbar).
QIcon themeIcon(const QString& name, int standardPixmap);

} // namespace ats::collector
