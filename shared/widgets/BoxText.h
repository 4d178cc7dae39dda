#pragma once

#include <QString>

namespace ats::widgets {

// A program text as a message box shows it. The texts write their line breaks as "\n\r" (and some
// as "\r\n" or a lone "\r"); each of these is one line break, which the box wants as "\n" alone.
QString boxText(const QString& text);

} // namespace ats::widgets
