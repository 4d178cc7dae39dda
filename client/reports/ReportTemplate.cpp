/*
 * Turns the text of a report template into a checked ReportTemplate, or throws a TemplateError
 * that carries the line at fault. loadTemplate reads the file and picks the kind from its name;
 * parseTemplate then walks the lines section by section, handing text items, page sizes and
 * expressions to the helpers, and checks the whole once all lines are in. The messages come from a
 * table of translations shared by all threads behind a mutex: useReportLanguage swaps it,
 * reportMessage reads it and falls back to the built-in text.
 */
#include "client/reports/ReportTemplate.h"

#include "client/reports/Expression.h"
#include "client/reports/ReportTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace ats::reports {

namespace {

// The keys useReportLanguage asks its lookup for. A text left out of this list is never looked up
// and so shows its built-in wording in every language; a new ReportText has to be added here too.
constexpr const ReportText* kAllTexts[] = {
    &rt::AtLine,
    &rt::NotANumber,
    &rt::NotAColour,
    &rt::UnclosedBracket,
    &rt::NotANumberFormat,
    &rt::TextNeedsColon,
    &rt::BadAlign,
    &rt::BadBorder,
    &rt::UnknownTextAttribute,
    &rt::TextNeedsXW,
    &rt::BadPage,
    &rt::PageWidth,
    &rt::PageHeight,
    &rt::BadQueryName,
    &rt::SecondQuery,
    &rt::UnknownBand,
    &rt::SecondBand,
    &rt::TextBeforeSection,
    &rt::NotASetting,
    &rt::BadOrientation,
    &rt::BadMargins,
    &rt::BadFont,
    &rt::UnknownReportSetting,
    &rt::UnknownBandSetting,
    &rt::QueryWithoutSql,
    &rt::NoMasterData,
    &rt::MasterNeedsDataset,
    &rt::GroupNeedsKey,
    &rt::TooManyFooters,
    &rt::BandTooHigh,
    &rt::CannotRead,
    &rt::AtCharacter,
    &rt::Unexpected,
    &rt::UnclosedName,
    &rt::NameOrValueExpected,
    &rt::EndsTooEarly,
    &rt::ParenthesisExpected,
    &rt::UnclosedText,
    &rt::NoNumber,
    &rt::CommaExpected,
    &rt::ArgumentCount,
    &rt::CountArguments,
    &rt::UnknownFunction,
    &rt::NoDataset,
    &rt::NoField,
    &rt::UnknownName,
    &rt::NoSortField,
    &rt::QueryWithoutDatabase,
    &rt::NotAVariable,
    &rt::TemplateUnusable,
    &rt::TemplateFailed,
    &rt::QueryFailed,
    &rt::CannotWrite,
    &rt::PdfNotStarted,
    &rt::ReadOnlyFile,
    &rt::WorkbookNotStarted,
    &rt::PrinterNotStarted,
    &rt::UnknownFormat,
    &rt::ExportRefused,
    &rt::MailWithoutReport,
    &rt::MailNotSent,
    &rt::LogNotOpened,
    &rt::DesignerLine,
};

// Guards the pointer alone. A table is filled before it is published and is const from then on, so
// readers need no lock while they search it.
std::mutex g_textsMutex;
std::shared_ptr<const QHash<QString, QString>> g_texts; // key -> text of the language in use

} // namespace

// Gives the text in the language in use, or the built-in one when no table is set or the table
// lacks the key.
QString reportMessage(const ReportText& text) {
    std::shared_ptr<const QHash<QString, QString>> texts;
    {
        // The lock lasts just long enough to copy the pointer. The copy keeps the old table alive
        // if another thread changes the language during the search.
        const std::lock_guard lock(g_textsMutex);
        texts = g_texts;
    }
    if (texts)
        if (const auto found = texts->constFind(QLatin1String(text.key)); found != texts->constEnd())
            return *found;
    return QString::fromUtf8(text.builtIn);
}

// Builds a new table and puts it in place of the old one in one step. An empty function leaves the
// pointer null, which brings the built-in texts back; a key for which lookup returns nothing is
// not stored, so it alone falls back.
void useReportLanguage(const std::function<std::optional<QString>(const char* key)>& lookup) {
    std::shared_ptr<QHash<QString, QString>> texts;
    if (lookup) {
        texts = std::make_shared<QHash<QString, QString>>();
        for (const ReportText* text : kAllTexts)
            if (std::optional<QString> found = lookup(text->key))
                texts->insert(QLatin1String(text->key), *found);
    }
    // Taken after the lookups, so that lookup runs without the lock; the mutex is not recursive,
    // and a lookup that called reportMessage under it would block itself.
    const std::lock_guard lock(g_textsMutex);
    g_texts = std::move(texts);
}

// A line of 0 or less means the error belongs to no line, and what() is then the bare text. The
// text without the line prefix is kept apart in m_text. The prefix is worded in the language in
// use when the error is made and does not change later.
TemplateError::TemplateError(int line, const QString& text)
    : std::runtime_error((line > 0 ? reportMessage(rt::AtLine).arg(line).arg(text) : text).toStdString()),
      m_line(line), m_text(text) {}

// The first band of the type in file order, or null. The pointer leads into bands, so it holds
// only until that vector is changed or destroyed.
const Band* ReportTemplate::band(BandType type) const {
    for (const Band& b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Keeps the file order, which matters for group headers and footers, the types a template may
// repeat. The pointers have the same lifetime as the one from band().
std::vector<const Band*> ReportTemplate::bandsOf(BandType type) const {
    std::vector<const Band*> result;
    for (const Band& b : bands)
        if (b.type == type)
            result.push_back(&b);
    return result;
}

// Anything that does not end in the plain text extension, in either case of letters, counts as
// banded; no name is refused here.
TemplateKind kindOfFile(const QString& path) {
    return path.endsWith(QLatin1String(kPlainTextExtension), Qt::CaseInsensitive) ? TemplateKind::PlainText
                                                                                  : TemplateKind::Banded;
}

namespace {

// The keys are in capitals, so a name must be put in capitals before it is looked up.
const std::map<QString, BandType>& bandNames() {
    static const std::map<QString, BandType> names = {
        {QStringLiteral("REPORTTITLE"), BandType::ReportTitle},
        {QStringLiteral("PAGEHEADER"), BandType::PageHeader},
        {QStringLiteral("COLUMNHEADER"), BandType::ColumnHeader},
        {QStringLiteral("GROUPHEADER"), BandType::GroupHeader},
        {QStringLiteral("MASTERDATA"), BandType::MasterData},
        {QStringLiteral("GROUPFOOTER"), BandType::GroupFooter},
        {QStringLiteral("SUMMARY"), BandType::Summary},
        {QStringLiteral("PAGEFOOTER"), BandType::PageFooter}};
    return names;
}

// Fills word and argument only when it returns true: "[ band MasterData ]" gives "BAND" and
// "MasterData". The word comes back in capitals, the argument as written.
bool isSectionHeader(const QString& trimmed, QString& word, QString& argument) {
    // The \b keeps "[Reports]" from passing as a Report header, and the fixed list of words lets a
    // bracketed name such as "[Total]" on a line of SQL stay part of the query.
    static const QRegularExpression header(QStringLiteral("^\\[\\s*(Report|Query|Band)\\b\\s*([^\\]]*)\\]$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = header.match(trimmed);
    if (!m.hasMatch())
        return false;
    word = m.captured(1).toUpper();
    argument = m.captured(2).trimmed();
    return true;
}

// Reads a number with a decimal point whatever the system's locale, so "2.5" passes and "2,5"
// throws. Zero passes; a caller that can't use zero has to check for it. The name in what serves
// only the message.
double number(const QString& text, int line, const QString& what) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Both values go into one arg call, so a "%1" typed in the template's value is not taken for a
    // placeholder.
    if (!ok || v < 0)
        throw TemplateError(line, reportMessage(rt::NotANumber).arg(what, text));
    return v;
}

// Takes the forms Qt knows, such as "#ff0000" or "red". An empty value is no colour either, so
// "fill=" throws.
QColor colour(const QString& text, int line) {
    const QColor c = QColor::fromString(text);
    if (!c.isValid())
        throw TemplateError(line, reportMessage(rt::NotAColour).arg(text));
    return c;
}

// "literal [expr|format] literal"; "[[" stands for "[".
std::vector<TextPart> parseContent(const QString& content, int line) {
    // "Sum: [Total|%.2f] s" becomes three parts: the literal "Sum: ", the expression Total with
    // the format "%.2f", and the literal " s". Literal parts have a null expression, which is how
    // they are told from the others.
    std::vector<TextPart> parts;
    QString literal;
    qsizetype i = 0;
    // Ends the literal gathered so far. It skips an empty one, so two brackets side by side put no
    // empty part between them.
    const auto flush = [&] {
        if (!literal.isEmpty()) {
            parts.push_back({literal, nullptr, {}});
            literal.clear();
        }
    };
    while (i < content.size()) {
        const QChar c = content[i];
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < content.size() && content[i + 1] == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        // Find the closing bracket outside quotes; remember the last "|" outside quotes.
        qsizetype j = i + 1;
        qsizetype bar = -1;
        // Null outside quotes, otherwise the quote that opened the string. A "]" or "|" inside a
        // string is thus plain text: in "[a + ']']" the second "]" closes.
        QChar quote;
        for (; j < content.size(); ++j) {
            const QChar d = content[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'\'' || d == u'"')
                quote = d;
            else if (d == u'|')
                bar = j;
            else if (d == u']')
                break;
        }
        // The loop ran to the end of the content without a closing bracket, or a quote was never
        // closed and swallowed it.
        if (j >= content.size())
            throw TemplateError(line, reportMessage(rt::UnclosedBracket));
        const QString inner = content.mid(i + 1, j - i - 1);
        const QString expression = bar < 0 ? inner : content.mid(i + 1, bar - i - 1);
        const QString format = bar < 0 ? QString() : content.mid(bar + 1, j - bar - 1).trimmed();
        // Only formats that begin with "%" are checked here; others go into the part as they are.
        if (format.startsWith(u'%') && !isPrintfNumberFormat(format))
            throw TemplateError(line, reportMessage(rt::NotANumberFormat).arg(format));
        // The literal before the bracket must go in ahead of the expression, or the parts would
        // print in the wrong order.
        flush();
        try {
            parts.push_back({{}, parseExpression(expression), format});
        } catch (const ExpressionError& error) {
            // An expression knows nothing of the template's lines, so its error is thrown again
            // with the item's line.
            throw TemplateError(line, error.text());
        }
        i = j + 1;
    }
    flush();
    return parts;
}

// Reads what follows the word Text: attributes up to the first colon, content after it, as in
// "x=10 w=30 align=right: [Total]". Later colons belong to the content. An attribute given twice
// keeps its last value.
TextItem parseItem(const QString& rest, int line, TemplateKind kind) {
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        throw TemplateError(line, reportMessage(rt::TextNeedsColon));
    TextItem item;
    item.line = line;
    QString content = rest.mid(colon + 1);
    // Drops one space after the colon as a separator; further spaces are part of the text and can
    // be used to indent it.
    if (content.startsWith(u' '))
        content.remove(0, 1);
    // Flags are needed because x=0 is a valid position, so the value can't show whether x was
    // given.
    bool haveX = false, haveW = false;
    for (const QString& token : rest.left(colon).split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = token.indexOf(u'=');
        const QString key = (eq < 0 ? token : token.left(eq)).toLower();
        const QString value = eq < 0 ? QString() : token.mid(eq + 1);
        if (key == QLatin1String("x")) {
            item.x = number(value, line, key);
            haveX = true;
        } else if (key == QLatin1String("y"))
            item.y = number(value, line, key);
        else if (key == QLatin1String("w")) {
            item.w = number(value, line, key);
            haveW = true;
        } else if (key == QLatin1String("h"))
            item.h = number(value, line, key);
        else if (key == QLatin1String("align")) {
            const QString a = value.toLower();
            if (a == QLatin1String("left"))
                item.align = Qt::AlignLeft;
            else if (a == QLatin1String("right"))
                item.align = Qt::AlignRight;
            else if (a == QLatin1String("center"))
                item.align = Qt::AlignHCenter;
            else
                throw TemplateError(line, reportMessage(rt::BadAlign).arg(value));
        } else if (key == QLatin1String("bold"))
            item.bold = true;
        else if (key == QLatin1String("italic"))
            item.italic = true;
        else if (key == QLatin1String("wrap"))
            item.wrap = true;
        else if (key == QLatin1String("size"))
            item.size = number(value, line, key);
        else if (key == QLatin1String("border")) {
            // "border" alone means all four sides. The letters are made small first, as the check
            // below and the painter look for small ones.
            item.borders = value.isEmpty() ? QStringLiteral("tblr") : value.toLower();
            if (item.borders.contains(QRegularExpression(QStringLiteral("[^tblr]"))))
                throw TemplateError(line, reportMessage(rt::BadBorder));
        } else if (key == QLatin1String("fill"))
            item.fill = colour(value, line);
        else if (key == QLatin1String("color"))
            item.color = colour(value, line);
        else
            throw TemplateError(line, reportMessage(rt::UnknownTextAttribute).arg(token));
    }
    if (!haveX || !haveW || item.w <= 0)
        throw TemplateError(line, reportMessage(rt::TextNeedsXW));
    // number() refuses negative values, so a negative h can only mean that none was given. Banded
    // items keep it, and the painter stretches them to the bottom of the band; plain text items
    // take one line.
    if (kind == TemplateKind::PlainText && item.h < 0)
        item.h = 1;
    item.parts = parseContent(content, line);
    return item;
}

// SQL with ":NAME" parameters made "?" (outside quotes and comments), the names in order.
void parseParameters(TemplateQuery& query) {
    const QString& sql = query.sql;
    QString out;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        // Copies a quoted stretch whole. A doubled quote, as in 'it''s', reads as two strings side
        // by side and comes out unchanged. A quote that is not closed runs to the end of the SQL.
        if (c == u'\'' || c == u'"') {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += sql.mid(i, stop - i);
            i = stop;
        } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            // The line break is left for the next turn of the loop, which copies it; without it
            // the comment would swallow the following line of SQL.
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? sql.size() : end;
            out += sql.mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? sql.size() : end + 2;
            out += sql.mid(i, stop - i);
            i = stop;
        } else if (c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            query.parameters.push_back(sql.mid(i + 1, j - i - 1).toUpper());
            out += u'?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    // Assigned last because sql refers to this same string and is read until the loop ends.
    // Trimming turns a blank query into an empty one, which parseTemplate then refuses.
    query.sql = out.trimmed();
}

// Takes a named size or width x height, such as "210x297"; the "x" may be in either case as the
// value is put in capitals. Named sizes are upright, and parseTemplate turns them for landscape.
void applyPage(ReportTemplate& t, const QString& value, int line) {
    static const std::map<QString, std::pair<double, double>> sizes = {
        {QStringLiteral("A3"), {297, 420}},
        {QStringLiteral("A4"), {210, 297}},
        {QStringLiteral("A5"), {148, 210}},
        {QStringLiteral("LETTER"), {215.9, 279.4}}};
    const QString v = value.trimmed().toUpper();
    const auto found = sizes.find(v);
    if (found != sizes.end()) {
        t.pageWidth = found->second.first;
        t.pageHeight = found->second.second;
        return;
    }
    const QStringList wh = v.split(u'X');
    if (wh.size() != 2)
        throw TemplateError(line, reportMessage(rt::BadPage).arg(value));
    t.pageWidth = number(wh[0], line, reportMessage(rt::PageWidth));
    t.pageHeight = number(wh[1], line, reportMessage(rt::PageHeight));
}

} // namespace

// Works in two passes: the lines are read in order, then the checks that need the whole template
// run. The first error ends the parse, so a caller gets either a complete template or an
// exception.
ReportTemplate parseTemplate(const QString& text, TemplateKind kind) {
    ReportTemplate t;
    t.kind = kind;
    // A plain text page is measured in characters and lines, not millimetres: 80 across and 66
    // down, with no margins. These are defaults that the Report section can override.
    if (kind == TemplateKind::PlainText) {
        t.pageWidth = 80;
        t.pageHeight = 66;
        t.marginLeft = t.marginTop = t.marginRight = t.marginBottom = 0;
        t.fontFamily = QStringLiteral("DejaVu Sans Mono");
        t.fontSize = 9;
    }
    enum class Section { None, Report, Query, Band } section = Section::None;
    bool landscape = false;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const int line = n + 1;
        QString raw = lines[n];
        // Files with Windows line ends leave a "\r" on each line after the split at "\n".
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        const QString trimmed = raw.trimmed();
        QString word, argument;
        // Tested before anything else, since a header is also what ends a query.
        if (isSectionHeader(trimmed, word, argument)) {
            if (word == QLatin1String("REPORT")) {
                section = Section::Report;
            } else if (word == QLatin1String("QUERY")) {
                if (!QRegularExpression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"))
                         .match(argument)
                         .hasMatch())
                    throw TemplateError(line, reportMessage(rt::BadQueryName));
                // Names that differ only in case count as the same query.
                for (const TemplateQuery& q : t.queries)
                    if (q.name.compare(argument, Qt::CaseInsensitive) == 0)
                        throw TemplateError(line, reportMessage(rt::SecondQuery).arg(argument));
                t.queries.push_back({argument, {}, {}, line});
                section = Section::Query;
            } else {
                const auto found = bandNames().find(argument.toUpper());
                if (found == bandNames().end())
                    throw TemplateError(line, reportMessage(rt::UnknownBand).arg(argument));
                // Groups can be nested, so their headers and footers may repeat; a second band of
                // another type is an error.
                if (found->second != BandType::GroupHeader && found->second != BandType::GroupFooter &&
                    t.band(found->second) != nullptr)
                    throw TemplateError(line, reportMessage(rt::SecondBand).arg(argument));
                Band b;
                b.type = found->second;
                b.line = line;
                b.height = kind == TemplateKind::PlainText ? 1 : 5;
                t.bands.push_back(std::move(b));
                section = Section::Band;
            }
            continue;
        }
        // SQL lines are kept raw, blank ones included, ahead of the comment test below. A line
        // that starts with ";" or "#" is therefore part of the query here and a comment elsewhere.
        if (section == Section::Query) {
            t.queries.back().sql += raw + u'\n';
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (section == Section::None)
            throw TemplateError(line, reportMessage(rt::TextBeforeSection));
        const QString first = trimmed.section(u' ', 0, 0);
        if (section == Section::Band && first.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0) {
            QString rest = raw.trimmed().mid(first.size());
            t.bands.back().items.push_back(parseItem(rest, line, kind));
            continue;
        }
        // Splits at the first "=", so the value may hold others: "Title=a=b" sets the title to
        // "a=b".
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq < 0)
            throw TemplateError(line, reportMessage(rt::NotASetting).arg(trimmed));
        const QString key = trimmed.left(eq).trimmed().toUpper();
        const QString value = trimmed.mid(eq + 1).trimmed();
        if (section == Section::Report) {
            if (key == QLatin1String("TITLE"))
                t.title = value;
            else if (key == QLatin1String("PAGE"))
                applyPage(t, value, line);
            else if (key == QLatin1String("ORIENTATION")) {
                if (value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
                    landscape = true;
                else if (value.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0)
                    landscape = false;
                else
                    throw TemplateError(line, reportMessage(rt::BadOrientation));
            } else if (key == QLatin1String("MARGINS")) {
                // One number sets all four margins; four are read as left, top, right, bottom.
                const QStringList m = value.split(u' ', Qt::SkipEmptyParts);
                if (m.size() != 1 && m.size() != 4)
                    throw TemplateError(line, reportMessage(rt::BadMargins));
                t.marginLeft = number(m[0], line, key);
                t.marginTop = number(m.size() == 4 ? m[1] : m[0], line, key);
                t.marginRight = number(m.size() == 4 ? m[2] : m[0], line, key);
                t.marginBottom = number(m.size() == 4 ? m[3] : m[0], line, key);
            } else if (key == QLatin1String("FONT")) {
                // The last comma parts the family from the size, so the family may itself contain
                // commas.
                const qsizetype comma = value.lastIndexOf(u',');
                if (comma < 0)
                    throw TemplateError(line, reportMessage(rt::BadFont));
                t.fontFamily = value.left(comma).trimmed();
                t.fontSize = number(value.mid(comma + 1), line, key);
            } else
                throw TemplateError(line,
                                    reportMessage(rt::UnknownReportSetting).arg(trimmed.left(eq).trimmed()));
            continue;
        }
        // Only a Band section gets this far, and its header has just added the band, so back()
        // exists. Settings tied to one band type fall through to the unknown setting error on the
        // others.
        Band& b = t.bands.back();
        if (key == QLatin1String("HEIGHT"))
            b.height = number(value, line, key);
        else if (key == QLatin1String("KEY") && b.type == BandType::GroupHeader) {
            try {
                b.key = parseExpression(value);
            } catch (const ExpressionError& error) {
                throw TemplateError(line, error.text());
            }
        } else if (key == QLatin1String("DATASET") && b.type == BandType::MasterData)
            b.dataset = value;
        else if (key == QLatin1String("SORT") && b.type == BandType::MasterData) {
            // Appends, so a second SORT line adds further fields after the first ones.
            for (const QString& s : value.split(u',', Qt::SkipEmptyParts))
                b.sort.push_back(s.trimmed());
        } else if (key == QLatin1String("LIMIT") && b.type == BandType::MasterData)
            b.limit = static_cast<int>(number(value, line, key));
        else
            throw TemplateError(line, reportMessage(rt::UnknownBandSetting).arg(trimmed.left(eq).trimmed()));
    }

    // Done after all lines so that PAGE and ORIENTATION may come in either order, and before the
    // height check, which needs the final height. A4 turns from 210 x 297 into 297 x 210; a page
    // that is already wide stays as it is.
    if (landscape && t.pageWidth < t.pageHeight)
        std::swap(t.pageWidth, t.pageHeight);
    // Parameters are replaced only now because a query's SQL is gathered over many lines, and a
    // string or comment may span them.
    for (TemplateQuery& q : t.queries) {
        parseParameters(q);
        if (q.sql.isEmpty())
            throw TemplateError(q.line, reportMessage(rt::QueryWithoutSql).arg(q.name));
    }
    // A missing band has no line of its own, so the error points to the last line with text. For
    // "a\n" the split gives two lines and lastLine ends at 1; it never falls below 1.
    int lastLine = static_cast<int>(lines.size());
    while (lastLine > 1 && lines[lastLine - 1].trimmed().isEmpty())
        --lastLine;
    const auto masters = t.bandsOf(BandType::MasterData);
    if (masters.empty())
        throw TemplateError(lastLine, reportMessage(rt::NoMasterData));
    if (masters.front()->dataset.isEmpty())
        throw TemplateError(masters.front()->line, reportMessage(rt::MasterNeedsDataset));
    for (const Band& b : t.bands)
        if (b.type == BandType::GroupHeader && !b.key)
            throw TemplateError(b.line, reportMessage(rt::GroupNeedsKey));
    // There may be fewer footers than headers, but not more; the last footer is the one reported.
    if (t.bandsOf(BandType::GroupFooter).size() > t.bandsOf(BandType::GroupHeader).size())
        throw TemplateError(t.bandsOf(BandType::GroupFooter).back()->line, reportMessage(rt::TooManyFooters));
    // Each band must fit on an empty page by itself. A4 with margins of 10 leaves 297 - 20 = 277
    // upright but 210 - 20 = 190 in landscape.
    const double usable = t.pageHeight - t.marginTop - t.marginBottom;
    for (const Band& b : t.bands)
        if (b.height > usable)
            throw TemplateError(b.line, reportMessage(rt::BandTooHigh));

    // Numbers the distinct x positions of all bands from left to right, so items that start at the
    // same x share a column. A header with x at 0 and 40 over data at 0, 40 and 80 gives the
    // columns 0, 1 and 2 and a columnCount of 3. Positions are compared exactly: 10 and 10.5 are
    // two columns.
    std::set<double> xs;
    for (const Band& b : t.bands)
        for (const TextItem& item : b.items)
            xs.insert(item.x);
    const std::vector<double> columns(xs.begin(), xs.end());
    for (Band& b : t.bands)
        for (TextItem& item : b.items)
            item.column =
                static_cast<int>(std::lower_bound(columns.begin(), columns.end(), item.x) - columns.begin());
    t.columnCount = static_cast<int>(columns.size());
    return t;
}

ReportTemplate loadTemplate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(0, reportMessage(rt::CannotRead).arg(path, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    const ReportTemplate t = parseTemplate(text, kindOfFile(path));
    return t;
}

} // namespace ats::reports
