/*
 * Copies a text and reduces its line breaks to "\n" in one pass.
 */
#include "shared/widgets/BoxText.h"

namespace ats::widgets {

QString boxText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r') {
            out += c;
            continue;
        }
        out += u'\n';
        // "\n\r" and "\r\n" are one break each.
        const QChar other = c == u'\n' ? u'\r' : u'\n';
        // Only the opposite character joins the break, so "\n\n" stays two breaks and "\n\r\n"
        // also gives two.
        if (i + 1 < text.size() && text[i + 1] == other)
            ++i;
    }
    return out;
}

} // namespace ats::widgets
