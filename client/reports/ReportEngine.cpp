/*
 * Turns a template and its inputs into pages of placed text. prepareReport runs the template's
 * queries and keeps their results beside the client's datasets; the layouter then walks the master
 * bands row by row, opens and closes groups, and starts a new page when a band does not fit. Item
 * texts come from expressions, which read fields, variables and aggregates through a scope holding
 * a current row and a range of rows. The page count is unknown until the last page is laid out, so
 * a mark holds its place until then.
 */
#include "client/reports/ReportEngine.h"

#include "client/reports/Expression.h"
#include "client/reports/ReportTexts.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>

namespace ats::reports {

ReportDataset::ReportDataset(QStringList columns) : m_columns(std::move(columns)) {
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns[i].toUpper(), i);
}

int ReportDataset::column(const QString& name) const {
    return m_index.value(name.toUpper(), -1);
}

double PreparedReport::mmPerUnitX() const {
    return layout->kind == TemplateKind::PlainText ? 2.54 : 1.0;
}

double PreparedReport::mmPerUnitY() const {
    return layout->kind == TemplateKind::PlainText ? 25.4 / 6 : 1.0;
}

namespace {

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Stands for the page count while pages are still being added. The private-use characters at both
// ends keep it apart from ordinary text.
const QString kTotalPagesMark = QStringLiteral("\uE000TOTALPAGES\uE000");

struct Environment {
    const ReportInputs* inputs = nullptr;
    std::map<QString, std::shared_ptr<const ReportDataset>> queries; // upper-case names

    // A template query hides a client dataset of the same name, because query results are searched
    // first.
    const ReportDataset* dataset(const QString& name) const {
        const QString upper = name.toUpper();
        if (const auto q = queries.find(upper); q != queries.end())
            return q->second.get();
        if (const auto d = inputs->datasets.find(upper); d != inputs->datasets.end())
            return d->second.get();
        return nullptr;
    }
};

// The view an expression has of the data: a current row for plain names and a range of row indexes
// for aggregates. Row -1 means none, and fields then read as null.
class Scope final : public EvalScope {
public:
    const Environment* env = nullptr;
    const ReportDataset* ds = nullptr;
    int row = -1;
    const int* first = nullptr; // rows of the aggregate scope
    const int* last = nullptr;
    int page = 1;
    int line = 0;

    // Resolves a plain name in a fixed order: column of the current dataset, built-in name, report
    // variable. A column called PAGE therefore hides the built-in one. A qualified name looks in
    // the named dataset alone.
    QVariant name(const QString& qualifier, const QString& name) const override {
        if (!qualifier.isEmpty()) {
            const ReportDataset* other = env->dataset(qualifier);
            if (other == nullptr)
                throw ExpressionError(reportMessage(rt::NoDataset).arg(qualifier));
            const int c = other->column(name);
            if (c < 0)
                throw ExpressionError(reportMessage(rt::NoField).arg(qualifier, name));
            // The dataset being walked is read at its current row, another one at row 0; where
            // there is no such row the value is null.
            const int r = other == ds ? row : 0;
            if (r < 0 || r >= static_cast<int>(other->rows.size()))
                return {};
            return other->rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        }
        if (ds != nullptr) {
            const int c = ds->column(name);
            if (c >= 0)
                return row >= 0 && row < static_cast<int>(ds->rows.size())
                           ? ds->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)]
                           : QVariant();
        }
        const QString upper = name.toUpper();
        if (upper == QLatin1String("PAGE"))
            return page;
        if (upper == QLatin1String("TOTALPAGES"))
            return kTotalPagesMark;
        if (upper == QLatin1String("LINE"))
            return line;
        if (upper == QLatin1String("PRINTDATE"))
            return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        const auto v = env->inputs->variables.constFind(upper);
        if (v != env->inputs->variables.constEnd())
            return *v;
        if (ds != nullptr && ds->columns().isEmpty())
            return {}; // a query without rows tells no column names
        throw ExpressionError(reportMessage(rt::UnknownName).arg(name));
    }

    // Runs the argument over the rows from first to last with a copy of this scope whose row moves
    // along. Nulls are skipped. Over no values Count and Sum give 0, while Avg, Min and Max give
    // null.
    QVariant aggregate(Aggregate kind, const Expression* arg) const override {
        Scope each = *this;
        long long count = 0;
        long long intSum = 0;
        double sum = 0;
        bool integral = true;
        QVariant best;
        for (const int* r = first; r != last; ++r) {
            each.row = *r;
            if (arg == nullptr) {
                ++count;
                continue;
            }
            const QVariant v = arg->eval(each);
            if (v.isNull())
                continue;
            ++count;
            if (kind == Aggregate::Sum || kind == Aggregate::Avg) {
                const int t = v.typeId();
                // Whole numbers are added up exactly beside the double sum; the first value of
                // another type settles the result as double. 2 and 3 give the integer 5, while 2
                // and 0.5 give 2.5.
                if (integral && (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt))
                    intSum += v.toLongLong();
                else
                    integral = false;
                sum += toNumber(v);
            } else if (kind == Aggregate::Min || kind == Aggregate::Max) {
                const int c = best.isNull() ? 0 : compareValues(v, best);
                if (best.isNull() || (kind == Aggregate::Min ? c < 0 : c > 0))
                    best = v;
            }
        }
        switch (kind) {
        case Aggregate::Count:
            return count;
        case Aggregate::Sum:
            return integral ? QVariant(intSum) : QVariant(sum);
        case Aggregate::Avg:
            return count == 0 ? QVariant() : QVariant(sum / static_cast<double>(count));
        case Aggregate::Min:
        case Aggregate::Max:
            return best;
        }
        return {};
    }
};

class Layouter final {
public:
    Layouter(const ReportTemplate& t, const Environment& env, PreparedReport& out)
        : m_t(t), m_env(env), m_out(out), m_pageHeader(t.band(BandType::PageHeader)),
          m_pageFooter(t.band(BandType::PageFooter)), m_columnHeader(t.band(BandType::ColumnHeader)) {
        // The lowest edge a flowing band may reach: with a page 297 high, a bottom margin of 10
        // and a footer of 8 it is 279.
        m_bottom = t.pageHeight - t.marginBottom - (m_pageFooter ? m_pageFooter->height : 0);
    }

    // The template must have at least one master band, since the first is taken without a test.
    void run() {
        const auto masters = m_t.bandsOf(BandType::MasterData);
        const Band& main = *masters.front();
        const ReportDataset* mainData = dataset(main);
        const std::vector<int> mainRows = rowsOf(main, *mainData);
        // No current row, but aggregates cover the main rows after sorting and limiting; title,
        // column header and summary are evaluated with it.
        Scope all = scope(mainData, -1, mainRows);
        m_main = &main;
        m_total = mainRows.size();

        startPage();
        if (const Band* title = m_t.band(BandType::ReportTitle))
            place(*title, all);
        if (m_columnHeader)
            place(*m_columnHeader, all);
        dataBlock(main, *mainData, mainRows);
        for (std::size_t i = 1; i < masters.size(); ++i) {
            const ReportDataset* data = dataset(*masters[i]);
            const std::vector<int> rows = rowsOf(*masters[i], *data);
            detail(*masters[i], *data, rows, 0, rows.size());
        }
        if (const Band* summary = m_t.band(BandType::Summary))
            place(*summary, all);
        endPage();
        fillPageCount();
        tellProgress();
    }

private:
    const ReportDataset* dataset(const Band& band) const {
        const ReportDataset* data = m_env.dataset(band.dataset);
        if (data == nullptr)
            throw ReportError(
                reportMessage(rt::AtLine).arg(band.line).arg(reportMessage(rt::NoDataset).arg(band.dataset)));
        return data;
    }

    // Gives the band's rows as indexes into the dataset, sorted and cut, while the dataset itself
    // keeps its order. A leading minus in a sort entry means descending.
    std::vector<int> rowsOf(const Band& band, const ReportDataset& data) const {
        std::vector<int> rows(data.rows.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::vector<std::pair<int, bool>> keys; // column, descending
        for (const QString& s : band.sort) {
            const bool descending = s.startsWith(u'-');
            const QString name = descending ? s.mid(1).trimmed() : s;
            const int c = data.column(name);
            if (c < 0)
                throw ReportError(reportMessage(rt::AtLine)
                                      .arg(band.line)
                                      .arg(reportMessage(rt::NoSortField).arg(band.dataset, name)));
            keys.emplace_back(c, descending);
        }
        if (!keys.empty())
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                for (const auto& [c, descending] : keys) {
                    const int r =
                        compareValues(data.rows[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)],
                                      data.rows[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)]);
                    if (r != 0)
                        return descending ? r > 0 : r < 0;
                }
                return false;
            });
        // Cut after sorting, so a limit of 10 with a descending key keeps the ten largest. Zero or
        // less means no limit.
        if (band.limit > 0 && rows.size() > static_cast<std::size_t>(band.limit))
            rows.resize(static_cast<std::size_t>(band.limit));
        return rows;
    }

    // Aggregates run over the positions from up to, but not including, to. The scope points into
    // rows, which must stay alive and unresized.
    Scope scope(const ReportDataset* ds, int row, const std::vector<int>& rows, std::size_t from = 0,
                std::size_t to = std::size_t(-1)) const {
        Scope s;
        s.env = &m_env;
        s.ds = ds;
        s.row = row;
        to = std::min(to, rows.size());
        s.first = rows.data() + from;
        s.last = rows.data() + to;
        return s;
    }

    // The first master band with its groups: headers open where a key changes, footers close.
    void dataBlock(const Band& main, const ReportDataset& data, const std::vector<int>& rows) {
        const auto headers = m_t.bandsOf(BandType::GroupHeader);
        const auto footers = m_t.bandsOf(BandType::GroupFooter);
        const std::size_t levels = headers.size();
        if (levels == 0) {
            detail(main, data, rows, 0, rows.size());
            return;
        }
        // The key text of every row at every level.
        std::vector<std::vector<QString>> keys(levels, std::vector<QString>(rows.size()));
        for (std::size_t l = 0; l < levels; ++l)
            for (std::size_t i = 0; i < rows.size(); ++i) {
                Scope s = scope(&data, rows[i], rows, i, i + 1);
                // Keys are compared as formatted text, so values that print alike share a group.
                // Aggregates in a key see this one row.
                keys[l][i] = formatValue(evaluate(*headers[l]->key, s, headers[l]->line));
            }
        // Also compares the outer levels, so a change outside closes an inner group even if the
        // inner key stays the same.
        const auto sameGroup = [&](std::size_t a, std::size_t b, std::size_t level) {
            for (std::size_t l = 0; l <= level; ++l)
                if (keys[l][a] != keys[l][b])
                    return false;
            return true;
        };
        // Footers are taken from the innermost out, the reverse of headers. With two levels, level
        // 1 takes footers[0] and level 0 takes footers[1], if present.
        const auto footerOf = [&](std::size_t level) -> const Band* {
            const std::size_t fromInside = levels - 1 - level;
            return fromInside < footers.size() ? footers[fromInside] : nullptr;
        };
        std::size_t i = 0;
        // A group is a run of adjacent rows: keys A, A, B, A give three groups, so the rows should
        // come sorted by key. Each call moves i past at least one row.
        while (i < rows.size())
            group(0, i, levels, main, data, rows, headers, footerOf, sameGroup);
    }

    // Places one group of the given level with what lies inside it, and leaves i just past its
    // last row. The recursion ends at the innermost level, which prints the detail rows.
    template <typename FooterOf, typename SameGroup>
    void group(std::size_t level, std::size_t& i, std::size_t levels, const Band& main,
               const ReportDataset& data, const std::vector<int>& rows,
               const std::vector<const Band*>& headers, const FooterOf& footerOf,
               const SameGroup& sameGroup) {
        const std::size_t start = i;
        std::size_t end = start + 1;
        while (end < rows.size() && sameGroup(start, end, level))
            ++end;
        // The header sees the first row of the group, the footer below its last; aggregates of
        // both cover the whole group.
        const Scope groupScope = scope(&data, rows[start], rows, start, end);
        place(*headers[level], groupScope);
        if (level + 1 == levels) {
            detail(main, data, rows, start, end);
            i = end;
        } else {
            // Inner groups cannot run past end, because sameGroup tests this level's key as well.
            while (i < end)
                group(level + 1, i, levels, main, data, rows, headers, footerOf, sameGroup);
        }
        if (const Band* footer = footerOf(level)) {
            Scope footerScope = scope(&data, rows[end - 1], rows, start, end);
            place(*footer, footerScope);
        }
    }

    // The scope spans rows as a whole, so an aggregate in a detail band is not confined to the
    // current group. LINE runs on across groups: one starting at position 3 begins with 4.
    void detail(const Band& band, const ReportDataset& data, const std::vector<int>& rows, std::size_t from,
                std::size_t to) {
        Scope s = scope(&data, -1, rows);
        for (std::size_t i = from; i < to; ++i) {
            s.row = rows[i];
            s.line = static_cast<int>(i + 1);
            place(band, s);
            if (&band == m_main && ++m_done % kProgressEvery == 0)
                tellProgress();
        }
    }

    void tellProgress() const {
        const auto& progress = m_env.inputs->progress;
        if (progress && !progress(m_done, m_total))
            throw ReportCancelled();
    }

    QVariant evaluate(const Expression& e, const Scope& s, int line) const {
        try {
            return e.eval(s);
        } catch (const ExpressionError& error) {
            throw ReportError(reportMessage(rt::AtLine).arg(line).arg(error.text()));
        }
    }

    // The scope comes by value because the page number is set in it. The page has already been
    // added, so the page count is its number, starting at 1.
    PlacedBand make(const Band& band, Scope s, double y) {
        s.page = static_cast<int>(m_out.pages.size());
        PlacedBand placed{&band, y, {}};
        placed.texts.reserve(band.items.size());
        for (std::size_t n = 0; n < band.items.size(); ++n) {
            const TextItem& item = band.items[n];
            QString text;
            for (const TextPart& part : item.parts) {
                if (!part.expression) {
                    text += part.literal;
                    continue;
                }
                const QVariant value = evaluate(*part.expression, s, item.line);
                // An item counts as numeric if it is one expression giving a number; a literal
                // beside it makes it text. The mask has 64 bits, so later items stay unmarked.
                if (item.parts.size() == 1 && n < 64 && isNumber(value))
                    placed.numeric |= std::uint64_t(1) << n;
                text += formatValue(value, part.format);
            }
            if (!m_hasPageCount && text.contains(kTotalPagesMark))
                m_hasPageCount = true;
            placed.texts.push_back(std::move(text));
        }
        return placed;
    }

    // A band taller than the page goes on an empty page as it is, since another break would not
    // help. The small tolerance keeps rounding errors from forcing a break.
    void place(const Band& band, const Scope& s) {
        if (m_y + band.height > m_bottom + 1e-9 && m_pageHasContent) {
            endPage();
            startPage();
            // Without the test against the band itself, a column header that causes the break
            // would be placed twice.
            if (m_columnHeader && &band != m_columnHeader)
                place(*m_columnHeader, s);
        }
        m_out.pages.back().bands.push_back(make(band, s, m_y));
        m_y += band.height;
        m_pageHasContent = true;
    }

    void startPage() {
        m_out.pages.emplace_back();
        m_y = m_t.marginTop;
        m_pageHasContent = false;
        if (m_pageHeader) {
            // No dataset here: page headers and footers see variables, built-in names and
            // qualified fields at row 0.
            Scope s;
            s.env = &m_env;
            m_out.pages.back().bands.push_back(make(*m_pageHeader, s, m_y));
            m_y += m_pageHeader->height;
        }
    }

    void endPage() {
        if (m_pageFooter) {
            Scope s;
            s.env = &m_env;
            m_out.pages.back().bands.push_back(
                make(*m_pageFooter, s, m_t.pageHeight - m_t.marginBottom - m_pageFooter->height));
        }
    }

    void fillPageCount() {
        if (!m_hasPageCount)
            return;
        const QString count = QString::number(m_out.pages.size());
        for (ReportPage& page : m_out.pages)
            for (PlacedBand& band : page.bands)
                for (QString& text : band.texts)
                    text.replace(kTotalPagesMark, count);
    }

    const ReportTemplate& m_t;
    const Environment& m_env;
    PreparedReport& m_out;
    const Band* m_pageHeader;
    const Band* m_pageFooter;
    const Band* m_columnHeader;
    double m_bottom = 0;
    double m_y = 0;
    bool m_pageHasContent = false;
    bool m_hasPageCount = false;
    static constexpr std::size_t kProgressEvery = 500;
    const Band* m_main = nullptr;
    std::size_t m_done = 0;
    std::size_t m_total = 0;
};

} // namespace

PreparedReport prepareReport(std::shared_ptr<const ReportTemplate> layout, const ReportInputs& inputs) {
    Environment env;
    env.inputs = &inputs;
    for (const TemplateQuery& q : layout->queries) {
        if (!inputs.runQuery)
            throw ReportError(reportMessage(rt::AtLine)
                                  .arg(q.line)
                                  .arg(reportMessage(rt::QueryWithoutDatabase).arg(q.name)));
        std::vector<QVariant> parameters;
        for (const QString& name : q.parameters) {
            // A value in parameters goes before the variable of the same name; the push order is
            // the binding order.
            if (const auto p = inputs.parameters.constFind(name); p != inputs.parameters.constEnd()) {
                parameters.push_back(*p);
                continue;
            }
            const auto v = inputs.variables.constFind(name);
            if (v == inputs.variables.constEnd())
                throw ReportError(reportMessage(rt::AtLine)
                                      .arg(q.line)
                                      .arg(reportMessage(rt::NotAVariable).arg(q.name, name)));
            parameters.push_back(*v);
        }
        env.queries[q.name.toUpper()] =
            std::make_shared<const ReportDataset>(inputs.runQuery(q.sql, parameters));
    }
    PreparedReport out;
    // The result shares ownership of the template, because its placed bands point into it.
    out.layout = layout;
    Layouter(*layout, env, out).run();
    return out;
}

} // namespace ats::reports
