/*
 * Turns the text of a template expression into a tree of nodes and works out its value against a
 * scope. Parser descends from comparisons through sums and products to single operands; the nodes
 * hold their own names and constants, so a tree outlives its text and can be evaluated again for
 * other rows. Evaluation runs eval down the tree, the EvalScope supplying names and aggregates.
 * Mixed operand types are settled by toNumber, formatValue and compareValues, so a change there
 * alters every operator. Syntax errors, unknown functions and wrong argument counts appear while
 * parsing, unknown names only while evaluating.
 */
#include "client/reports/Expression.h"
#include "client/reports/ReportTexts.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <cstdio>

namespace ats::reports {

namespace {

// Times count as numbers because toNumber turns them into seconds, and Bool because comparison
// results can be added up: (1=1)+(2=2) gives 2. Dates do not, so "+" joins them as text.
bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::QTime:
        return true;
    default:
        return false;
    }
}

// Narrower than isNumeric: times and floating types are left out, so arithmetic on them goes
// through double, while two operands that pass here stay 64-bit integers.
bool isIntegral(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong ||
           t == QMetaType::ULongLong || t == QMetaType::Bool;
}

} // namespace

int compareValues(const QVariant& a, const QVariant& b) {
    // Both sides must be numeric to be compared by value. The number 10 against the text '9' is
    // compared as text, where "10" sorts first, and a null is compared as empty text.
    if (isNumeric(a) && isNumeric(b)) {
        const double x = toNumber(a), y = toNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate)
        return a.toDate() < b.toDate() ? -1 : (a.toDate() > b.toDate() ? 1 : 0);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime() ? -1 : (a.toDateTime() > b.toDateTime() ? 1 : 0);
    // QString::compare may return values other than -1, 0 and 1, so callers may rely only on the
    // sign.
    return QString::compare(formatValue(a), formatValue(b), Qt::CaseInsensitive);
}

namespace {

class Constant final : public Expression {
public:
    explicit Constant(QVariant v) : m_value(std::move(v)) {}
    QVariant eval(const EvalScope&) const override { return m_value; }
    bool usesName(const QString&) const override { return false; }

private:
    QVariant m_value;
};

class Name final : public Expression {
public:
    Name(QString qualifier, QString name) : m_qualifier(std::move(qualifier)), m_name(std::move(name)) {}
    QVariant eval(const EvalScope& scope) const override { return scope.name(m_qualifier, m_name); }
    // The argument must already be upper-case, since only the stored name is converted. A
    // qualified name never matches, even if its last part is the same.
    bool usesName(const QString& upper) const override {
        return m_qualifier.isEmpty() && m_name.toUpper() == upper;
    }

private:
    QString m_qualifier;
    QString m_name;
};

class Unary final : public Expression {
public:
    explicit Unary(std::shared_ptr<const Expression> e) : m_e(std::move(e)) {}
    QVariant eval(const EvalScope& scope) const override {
        const QVariant v = m_e->eval(scope);
        // Integers stay integers when negated; anything else passes through toNumber, so -'2.5' is
        // the number -2.5.
        if (isIntegral(v))
            return QVariant(-v.toLongLong());
        return QVariant(-toNumber(v));
    }
    bool usesAggregate() const override { return m_e->usesAggregate(); }
    bool usesName(const QString& u) const override { return m_e->usesName(u); }

private:
    std::shared_ptr<const Expression> m_e;
};

class Binary final : public Expression {
public:
    Binary(QString op, std::shared_ptr<const Expression> a, std::shared_ptr<const Expression> b)
        : m_op(std::move(op)), m_a(std::move(a)), m_b(std::move(b)) {}
    QVariant eval(const EvalScope& scope) const override {
        // Both sides are evaluated before the operator is looked at, so an error thrown by either
        // one ends the whole expression.
        const QVariant a = m_a->eval(scope);
        const QVariant b = m_b->eval(scope);
        if (m_op == QLatin1String("+")) {
            if (!isNumeric(a) || !isNumeric(b)) {
                // A null beside a number or another null counts as 0, so an empty field plus 5 is
                // 5. Without this test the null would be joined as text.
                if ((a.isNull() || isNumeric(a)) && (b.isNull() || isNumeric(b)))
                    return QVariant(toNumber(a) + toNumber(b));
                // One operand that is text or a date turns "+" into joining: '5' + 3 gives "53",
                // and a null adds nothing to a text.
                return QVariant(formatValue(a) + formatValue(b));
            }
            if (isIntegral(a) && isIntegral(b))
                return QVariant(a.toLongLong() + b.toLongLong());
            return QVariant(toNumber(a) + toNumber(b));
        }
        if (m_op == QLatin1String("-")) {
            // Unlike "+", the other arithmetic operators never join text: '5' - 3 gives 2.
            if (isIntegral(a) && isIntegral(b))
                return QVariant(a.toLongLong() - b.toLongLong());
            return QVariant(toNumber(a) - toNumber(b));
        }
        if (m_op == QLatin1String("*")) {
            if (isIntegral(a) && isIntegral(b))
                return QVariant(a.toLongLong() * b.toLongLong());
            return QVariant(toNumber(a) * toNumber(b));
        }
        if (m_op == QLatin1String("/")) {
            const double d = toNumber(b);
            // Division is done in double even for integers, so 7 / 2 is 3.5. A zero divisor gives
            // null, which formatValue shows as empty text and toNumber counts as 0.
            return d == 0 ? QVariant() : QVariant(toNumber(a) / d);
        }
        // The six comparisons rest on the sign of one compareValues call, so 'abc' = 'ABC' is
        // true.
        const int c = compareValues(a, b);
        bool r = false;
        if (m_op == QLatin1String("="))
            r = c == 0;
        else if (m_op == QLatin1String("<>"))
            r = c != 0;
        else if (m_op == QLatin1String("<"))
            r = c < 0;
        else if (m_op == QLatin1String(">"))
            r = c > 0;
        else if (m_op == QLatin1String("<="))
            r = c <= 0;
        else if (m_op == QLatin1String(">="))
            r = c >= 0;
        return QVariant(r);
    }
    bool usesAggregate() const override { return m_a->usesAggregate() || m_b->usesAggregate(); }
    bool usesName(const QString& u) const override { return m_a->usesName(u) || m_b->usesName(u); }

private:
    QString m_op;
    std::shared_ptr<const Expression> m_a, m_b;
};

class AggregateCall final : public Expression {
public:
    AggregateCall(Aggregate kind, std::shared_ptr<const Expression> arg)
        : m_kind(kind), m_arg(std::move(arg)) {}
    // The argument is handed over unevaluated, because the scope has to work it out for its rows.
    // The pointer is borrowed from this node and is null for COUNT().
    QVariant eval(const EvalScope& scope) const override { return scope.aggregate(m_kind, m_arg.get()); }
    bool usesAggregate() const override { return true; }
    bool usesName(const QString& u) const override { return m_arg && m_arg->usesName(u); }

private:
    Aggregate m_kind;
    std::shared_ptr<const Expression> m_arg;
};

class FunctionCall final : public Expression {
public:
    FunctionCall(QString name, std::vector<std::shared_ptr<const Expression>> args)
        : m_name(std::move(name)), m_args(std::move(args)) {}
    // m_args is indexed without checks because Parser::call has already enforced the argument
    // count of each function.
    QVariant eval(const EvalScope& scope) const override {
        if (m_name == QLatin1String("SUMSECINTOTIMESTRING"))
            return QVariant(SumSecIntoTimeString(toNumber(m_args[0]->eval(scope))));
        if (m_name == QLatin1String("IIF")) {
            const QVariant c = m_args[0]->eval(scope);
            // A number is true when it is not zero, anything else when its display text is not
            // empty. The quoted text '0' is therefore true and a null is false.
            const bool yes = isNumeric(c) ? toNumber(c) != 0 : !formatValue(c).isEmpty();
            // Only the chosen branch is evaluated, so an unknown name in the other one raises no
            // error.
            return yes ? m_args[1]->eval(scope) : m_args[2]->eval(scope);
        }
        // llround takes halves away from zero: ROUND(2.5) is 3, while SumSecIntoTimeString would
        // round the same value to 2.
        if (m_name == QLatin1String("ROUND"))
            return QVariant(static_cast<qint64>(std::llround(toNumber(m_args[0]->eval(scope)))));
        if (m_name == QLatin1String("TRIM"))
            return QVariant(formatValue(m_args[0]->eval(scope)).trimmed());
        if (m_name == QLatin1String("UPPER"))
            return QVariant(formatValue(m_args[0]->eval(scope)).toUpper());
        // The format is the first argument and the value the second: FORMAT('0.00', 2.5) gives the
        // text "2.50".
        if (m_name == QLatin1String("FORMAT"))
            return QVariant(formatValue(m_args[1]->eval(scope), formatValue(m_args[0]->eval(scope))));
        return {};
    }
    bool usesAggregate() const override {
        for (const auto& a : m_args)
            if (a->usesAggregate())
                return true;
        return false;
    }
    bool usesName(const QString& u) const override {
        for (const auto& a : m_args)
            if (a->usesName(u))
                return true;
        return false;
    }

private:
    QString m_name;
    std::vector<std::shared_ptr<const Expression>> m_args;
};

class Parser final {
public:
    explicit Parser(const QString& text) : m_text(text) {}

    std::shared_ptr<const Expression> parse() {
        auto e = comparison();
        skipBlanks();
        // Anything left after a complete expression is an error, as in "1 2"; up to ten characters
        // of the rest are quoted.
        if (m_pos < m_text.size())
            fail(reportMessage(rt::Unexpected).arg(m_text.mid(m_pos, 10)));
        return e;
    }

private:
    [[noreturn]] void fail(const QString& why) const {
        // m_pos counts from 0, the message from 1. The position is where the parser noticed the
        // problem: a wrong argument count is reported behind the closing parenthesis.
        throw ExpressionError(reportMessage(rt::AtCharacter).arg(why).arg(m_pos + 1).arg(m_text));
    }
    void skipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Blanks are skipped even when the token does not match. The test is a bare prefix match, so a
    // caller must try longer tokens before their prefixes.
    bool take(QStringView token) {
        skipBlanks();
        if (QStringView(m_text).mid(m_pos).startsWith(token)) {
            m_pos += token.size();
            return true;
        }
        return false;
    }

    std::shared_ptr<const Expression> comparison() {
        auto left = additive();
        // The two-character operators must come first: with "<" ahead of them, "a <= b" would
        // leave a "=" that cannot start an operand. The loop returns after one match, so "a < b <
        // c" is rejected unless parentheses are used.
        for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
            const QString o = QString::fromLatin1(op);
            if (take(o))
                return std::make_shared<Binary>(o, left, additive());
        }
        return left;
    }
    std::shared_ptr<const Expression> additive() {
        auto left = multiplicative();
        // Each new node takes the result so far as its left operand, so 10 - 3 - 2 is (10 - 3) - 2
        // = 5. Operands come from multiplicative(), which makes 2 + 3 * 4 give 14.
        for (;;) {
            if (take(u"+"))
                left = std::make_shared<Binary>(QStringLiteral("+"), left, multiplicative());
            else if (take(u"-"))
                left = std::make_shared<Binary>(QStringLiteral("-"), left, multiplicative());
            else
                return left;
        }
    }
    std::shared_ptr<const Expression> multiplicative() {
        auto left = unary();
        for (;;) {
            if (take(u"*"))
                left = std::make_shared<Binary>(QStringLiteral("*"), left, unary());
            else if (take(u"/"))
                left = std::make_shared<Binary>(QStringLiteral("/"), left, unary());
            else
                return left;
        }
    }
    // The recursion accepts repeated signs such as --5, and the minus binds tighter than "*".
    // There is no unary plus.
    std::shared_ptr<const Expression> unary() {
        if (take(u"-"))
            return std::make_shared<Unary>(unary());
        return primary();
    }
    QString identifier() {
        skipBlanks();
        // A quoted name may hold blanks and dots and ends at the next quote; there is no way to
        // escape a quote inside it.
        if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
            const qsizetype end = m_text.indexOf(u'"', m_pos + 1);
            if (end < 0)
                fail(reportMessage(rt::UnclosedName));
            QString name = m_text.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return name;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() &&
               (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_' || m_text[m_pos] == u'$'))
            ++m_pos;
        if (start == m_pos)
            fail(reportMessage(rt::NameOrValueExpected));
        return m_text.mid(start, m_pos - start);
    }
    std::shared_ptr<const Expression> primary() {
        skipBlanks();
        if (m_pos >= m_text.size())
            fail(reportMessage(rt::EndsTooEarly));
        const QChar c = m_text[m_pos];
        if (c == u'(') {
            ++m_pos;
            // Starting again at the lowest precedence lets a comparison serve as an operand, as in
            // (a > b) * 2.
            auto e = comparison();
            if (!take(u")"))
                fail(reportMessage(rt::ParenthesisExpected));
            return e;
        }
        if (c == u'\'') {
            QString s;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    fail(reportMessage(rt::UnclosedText));
                if (m_text[m_pos] == u'\'') {
                    // Two quotes in a row stand for one in the text: 'it''s' gives it's. A single
                    // quote ends the literal.
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\'') {
                        s += u'\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                s += m_text[m_pos++];
            }
            return std::make_shared<Constant>(QVariant(s));
        }
        // A token that begins with a digit is read as a number, so a name like 1ST must be written
        // in double quotes.
        if (c.isDigit() || c == u'.') {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'))
                ++m_pos;
            const QString n = m_text.mid(start, m_pos - start);
            bool ok = false;
            // Without a dot the literal stays an integer, which keeps later arithmetic integral.
            // Digits beyond the 64-bit range go on to the double conversion below; "1.2.3" is
            // scanned as one token and rejected there.
            if (!n.contains(u'.')) {
                const qlonglong v = n.toLongLong(&ok);
                if (ok)
                    return std::make_shared<Constant>(QVariant(v));
            }
            const double d = n.toDouble(&ok);
            if (!ok)
                fail(reportMessage(rt::NoNumber).arg(n));
            return std::make_shared<Constant>(QVariant(d));
        }
        // The character after the name decides: "(" makes a call, "." a qualified name, anything
        // else a plain name. Function names are upper-cased here; field names reach the scope as
        // written.
        const QString first = identifier();
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == u'(')
            return call(first.toUpper());
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            ++m_pos;
            return std::make_shared<Name>(first, identifier());
        }
        return std::make_shared<Name>(QString(), first);
    }
    std::shared_ptr<const Expression> call(const QString& name) {
        ++m_pos; // (
        std::vector<std::shared_ptr<const Expression>> args;
        // The empty list is tested first because comparison() cannot parse nothing; after a comma
        // another argument is required.
        if (!take(u")")) {
            for (;;) {
                args.push_back(comparison());
                if (take(u")"))
                    break;
                if (!take(u","))
                    fail(reportMessage(rt::CommaExpected));
            }
        }
        const auto arity = [&](std::size_t n) {
            if (args.size() != n)
                fail(reportMessage(rt::ArgumentCount).arg(name).arg(n));
        };
        static const std::pair<const char*, Aggregate> aggregates[] = {{"SUM", Aggregate::Sum},
                                                                       {"MIN", Aggregate::Min},
                                                                       {"MAX", Aggregate::Max},
                                                                       {"AVG", Aggregate::Avg}};
        for (const auto& [n, kind] : aggregates)
            if (name == QLatin1String(n)) {
                arity(1);
                return std::make_shared<AggregateCall>(kind, args[0]);
            }
        if (name == QLatin1String("COUNT")) {
            // COUNT is the one function that may have no argument; the null then travels through
            // AggregateCall to the scope.
            if (args.size() > 1)
                fail(reportMessage(rt::CountArguments));
            return std::make_shared<AggregateCall>(Aggregate::Count, args.empty() ? nullptr : args[0]);
        }
        // These names must match the branches in FunctionCall::eval: a name accepted here without
        // a branch there would evaluate to null.
        if (name == QLatin1String("SUMSECINTOTIMESTRING") || name == QLatin1String("ROUND") ||
            name == QLatin1String("TRIM") || name == QLatin1String("UPPER"))
            arity(1);
        else if (name == QLatin1String("IIF"))
            arity(3);
        else if (name == QLatin1String("FORMAT"))
            arity(2);
        else
            fail(reportMessage(rt::UnknownFunction).arg(name));
        return std::make_shared<FunctionCall>(name, std::move(args));
    }

    // Only a reference, so the text must outlive the parser; parseExpression keeps to this by
    // using the parser as a temporary.
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::shared_ptr<const Expression> parseExpression(const QString& text) {
    return Parser(text).parse();
}

// For 3725 seconds h is 1, the remaining 125 give m = 2 and s = 5, so the result is "1:02:05";
// 90000 gives "25:00:00".
QString SumSecIntoTimeString(double seconds) {
    const auto total = static_cast<long long>(std::nearbyint(seconds));
    const long long h = total / 3600;
    const long long m = (total % 3600) / 60;
    const long long s = total % 60;
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

double toNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.msecsSinceStartOfDay() / 1000.0;
    }
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    default:
        return value.isNull() ? 0 : value.toDouble();
    }
}

// formatValue hands the format to snprintf with exactly one argument, so a second conversion or
// "%s" must not get through: "%5.2f" passes, "%d%d" does not.
bool isPrintfNumberFormat(const QString& format) {
    static const QRegularExpression pattern(
        QStringLiteral("^%[-+ 0#]{0,4}[0-9]{0,2}(\\.[0-9]{1,2})?[dieEfgG]$"));
    return pattern.match(format).hasMatch();
}

QString formatValue(const QVariant& value, const QString& format) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(format.isEmpty() ? QStringLiteral("dd.MM.yyyy") : format);
    case QMetaType::QTime:
        return value.toTime().toString(format.isEmpty() ? QStringLiteral("hh:mm:ss") : format);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(format.isEmpty() ? QStringLiteral("dd.MM.yyyy hh:mm:ss") : format);
    default:
        break;
    }
    // A format given with a text value is ignored, since only numbers enter this branch.
    if (!format.isEmpty() && isNumeric(value)) {
        if (format.startsWith(u'%')) {
            // A rejected format falls back to the default display instead of raising an error.
            if (!isPrintfNumberFormat(format))
                return formatValue(value);
            QByteArray f = format.toLatin1();
            char buffer[128];
            const char conv = f.isEmpty() ? 'f' : f.back();
            // The argument is a long long, so the conversion letter has to be widened to match:
            // "%05d" becomes "%05lld", and 42 gives "00042".
            if (conv == 'd' || conv == 'i')
                std::snprintf(buffer, sizeof buffer, f.replace(f.size() - 1, 1, "lld").constData(),
                              static_cast<long long>(std::llround(toNumber(value))));
            else
                std::snprintf(buffer, sizeof buffer, f.constData(), toNumber(value));
            return QString::fromLatin1(buffer);
        }
        // Only the number of characters after the first dot matters: "0.00" gives two decimals,
        // "0" gives none.
        const qsizetype dot = format.indexOf(u'.');
        const int decimals = dot < 0 ? 0 : static_cast<int>(format.size() - dot - 1);
        return QString::number(toNumber(value), 'f', decimals);
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // Whole doubles lose their decimals, so 3.0 shows as "3" but 2.5 as "2.50". The limit also
        // keeps the cast within the range of long long.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<long long>(d));
        return QString::number(d, 'f', 2);
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

} // namespace ats::reports
