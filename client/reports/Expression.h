#pragma once

// The small expression language inside a template's "[...]": numbers, 'text', names of fields
// (FIELD or Dataset.FIELD or Dataset."FIELD"), report variables, + - * /, comparisons, and
// functions (SUM, COUNT, MIN, MAX, AVG over the rows of the band's scope; IIF; SumSecIntoTimeString).

#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace ats::reports {

// An expression that does not parse: the character offset in the expression and why.
class ExpressionError final : public std::runtime_error {
public:
    explicit ExpressionError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

enum class Aggregate { Sum, Count, Min, Max, Avg };

class Expression;

// What an expression sees while it is evaluated.
class EvalScope {
public:
    virtual ~EvalScope() = default;
    // A field of the current row of the dataset (empty: the band's dataset) or a report variable.
    // Throws ExpressionError for an unknown name.
    virtual QVariant name(const QString& qualifier, const QString& name) const = 0;
    // The aggregate of the argument over the rows of the band's scope (arg null for COUNT()).
    virtual QVariant aggregate(Aggregate kind, const Expression* arg) const = 0;
};

class Expression {
public:
    virtual ~Expression() = default;
    virtual QVariant eval(const EvalScope& scope) const = 0;
    // Whether the expression uses an aggregate or the page count (evaluated late).
    virtual bool usesAggregate() const { return false; }
    virtual bool usesName(const QString& upperName) const = 0;
};

// Throws ExpressionError.
std::shared_ptr<const Expression> parseExpression(const QString& text);

// Seconds rounded to whole ones (halves to even) as "h:mm:ss", hours unlimited.
QString SumSecIntoTimeString(double seconds);

// A value as a number (times count as seconds since midnight; empty text and null as 0).
double toNumber(const QVariant& value);
// A value as display text with an optional format: "%..." printf style, "0.00" decimals, or a date
// and time pattern for dates and times. Dates and times default to dd.MM.yyyy and hh:mm:ss.
QString formatValue(const QVariant& value, const QString& format = {});
// Orders two values: numbers (and times) by value, dates by date, anything else as text without
// regard to letter case.
int compareValues(const QVariant& a, const QVariant& b);
// Whether a "%..." format is one number conversion (the only kind a template may give).
bool isPrintfNumberFormat(const QString& format);

} // namespace ats::reports
