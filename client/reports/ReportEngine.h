#pragma once

// Runs a template over the report's inputs and lays its bands out on pages. The result is what
// the preview, the printer and every export draw or write.

#include "client/reports/ReportTemplate.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace ats::reports {

// Rows of named columns, held in memory.
class ReportDataset final {
public:
    ReportDataset() = default;
    explicit ReportDataset(QStringList columns);

    const QStringList& columns() const noexcept { return m_columns; }
    // Index of the column (any letter case), or -1.
    int column(const QString& name) const;
    std::vector<std::vector<QVariant>> rows;

private:
    QStringList m_columns;
    QHash<QString, int> m_index; // upper-case name -> index
};

// What a template reads besides itself: the report variables, the client's datasets by name, and
// a way to run the template's own queries. Names are compared without regard to letter case.
struct ReportInputs {
    QMap<QString, QVariant> variables; // upper-case names
    // Values a query parameter takes in place of the variable of the same name (upper-case names).
    QMap<QString, QVariant> parameters;
    std::map<QString, std::shared_ptr<const ReportDataset>> datasets; // upper-case names
    // Runs one query of a template with its parameters bound in order; throws what the database
    // layer throws. Unset: templates with queries cannot run.
    std::function<ReportDataset(const QString& sql, const std::vector<QVariant>& parameters)> runQuery;
    // Told now and then how many rows of the main dataset are laid out; false stops the work
    // (prepareReport then throws ReportCancelled). Unset: nobody watches.
    std::function<bool(std::size_t done, std::size_t total)> progress;

    void setVariable(const QString& name, const QVariant& value) { variables.insert(name.toUpper(), value); }
    void setDataset(const QString& name, std::shared_ptr<const ReportDataset> dataset) {
        datasets[name.toUpper()] = std::move(dataset);
    }
};

// A report that cannot be made from its inputs (an unknown name, a missing dataset, no query
// runner), with the template line when there is one.
class ReportError final : public std::runtime_error {
public:
    explicit ReportError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// The preparation was stopped through ReportInputs::progress.
class ReportCancelled final : public std::runtime_error {
public:
    ReportCancelled() : std::runtime_error("the report was cancelled") {}
};

// One band as placed on a page: its top and the text of each of its items.
struct PlacedBand {
    const Band* band = nullptr;
    double y = 0; // template units from the page's top edge
    std::vector<QString> texts;
    // Bit i: item i shows one number alone (a number cell in spreadsheets).
    std::uint64_t numeric = 0;
};

struct ReportPage {
    std::vector<PlacedBand> bands;
};

struct PreparedReport {
    std::shared_ptr<const ReportTemplate> layout;
    std::vector<ReportPage> pages;

    // Millimetres per template unit (1 for banded templates; a character of 10 per inch and a line
    // of 6 per inch for plain text ones).
    double mmPerUnitX() const;
    double mmPerUnitY() const;
    double pageWidthMm() const { return layout->pageWidth * mmPerUnitX(); }
    double pageHeightMm() const { return layout->pageHeight * mmPerUnitY(); }
};

// Lays the report out. Throws ReportError, ReportCancelled, and whatever runQuery throws.
PreparedReport prepareReport(std::shared_ptr<const ReportTemplate> layout, const ReportInputs& inputs);

} // namespace ats::reports
