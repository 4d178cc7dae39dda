#pragma once

// A report template: one UTF-8 text file of sections. The format is described in
// client/reports/TEMPLATES.md; parseTemplate() reads it and names the line of the first fault.

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace ats::reports {

class Expression;

// A template that cannot be read: the line (1-based) and what is wrong there.
class TemplateError final : public std::runtime_error {
public:
    TemplateError(int line, const QString& text);
    int line() const noexcept { return m_line; }
    const QString& text() const noexcept { return m_text; }

private:
    int m_line;
    QString m_text;
};

// The two kinds of template: banded page layouts in millimetres, and plain fixed-width text where
// positions and sizes count characters and lines.
enum class TemplateKind { Banded, PlainText };

// One piece of a text: literal text, or an expression with an optional display format.
struct TextPart {
    QString literal;
    std::shared_ptr<const Expression> expression;
    QString format;
};

struct TextItem {
    double x = 0, y = 0, w = 0, h = -1; // h < 0: down to the band's bottom
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;
    bool italic = false;
    double size = 0; // points; 0: the report's font size
    QString borders; // any of "tblr"
    QColor fill;     // invalid: none
    QColor color;    // invalid: black
    bool wrap = false;
    std::vector<TextPart> parts;
    int line = 0;    // where it stands in the template
    int column = -1; // cell column in table-shaped exports (set by the parser)
};

enum class BandType {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    MasterData,
    GroupFooter,
    Summary,
    PageFooter
};

struct Band {
    BandType type = BandType::MasterData;
    double height = 0;
    std::vector<TextItem> items;
    // GroupHeader: the key; a new group starts where its value changes.
    std::shared_ptr<const Expression> key;
    // MasterData: the dataset, sort keys (a leading "-" sorts descending) and row limit (0: all).
    QString dataset;
    QStringList sort;
    int limit = 0;
    int line = 0;
};

struct TemplateQuery {
    QString name;
    QString sql;            // with "?" in place of every parameter
    QStringList parameters; // the variable behind each "?", in order
    int line = 0;
};

struct ReportTemplate {
    TemplateKind kind = TemplateKind::Banded;
    QString title;
    // Page size in millimetres (banded) or characters and lines (plain text), orientation applied.
    double pageWidth = 210, pageHeight = 297;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 8;
    std::vector<TemplateQuery> queries;
    std::vector<Band> bands; // in template order
    int columnCount = 0;     // distinct cell columns over all bands

    const Band* band(BandType type) const;
    std::vector<const Band*> bandsOf(BandType type) const;
};

// Reads a template. Throws TemplateError.
ReportTemplate parseTemplate(const QString& text, TemplateKind kind = TemplateKind::Banded);
// Reads a template file (the kind by its extension). Throws TemplateError (line 0 for a file that
// cannot be read).
ReportTemplate loadTemplate(const QString& path);

// File extensions of the two kinds (with the dot).
inline constexpr const char* kBandedExtension = ".rpt";
inline constexpr const char* kPlainTextExtension = ".txr";
TemplateKind kindOfFile(const QString& path);

} // namespace ats::reports
