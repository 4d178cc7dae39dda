#pragma once

#include <QIcon>

namespace ats::client {

// Toolbar pictures the desktop's icon theme may lack, drawn by the program itself.
enum class DrawnIcon { ZoomIn, ZoomOut, FitWidth, ActualSize, Print, Export, Close };

// The theme's icon of that name, else the drawn one.
QIcon toolIcon(const char* themeName, DrawnIcon fallback);

} // namespace ats::client
