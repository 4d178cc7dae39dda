/*
 * Keeps a short rolling window of log lines as a Qt list model, storing raw bytes and converting
 * them to Unicode only when a view asks for them.
 */
#include "collector/intake/LinePane.h"

#include "shared/cnst/Codepage.h"

#include <utility>

namespace ats::intake {

LinePane::LinePane(QString name, QObject* parent) : QAbstractListModel(parent), m_name(std::move(name)) {
    setObjectName(m_name);
}

void LinePane::add(std::string_view line) {
    const int row = static_cast<int>(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    // A 5000-byte line keeps its first 4096 bytes.
    m_lines.emplace_back(line.substr(0, kMaxLineLength));
    endInsertRows();
    // The new row is announced first, so a 101st line is briefly present before row 0 goes; one
    // removal suffices because each call adds one line.
    if (m_lines.size() > kMaxLines) {
        beginRemoveRows(QModelIndex(), 0, 0);
        m_lines.pop_front();
        endRemoveRows();
    }
    emit changed();
}

std::string LinePane::lastLine() const {
    return m_lines.empty() ? std::string() : m_lines.back();
}

int LinePane::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant LinePane::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_lines.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cnst::fromCp1251(m_lines[static_cast<std::size_t>(index.row())]);
    return {};
}

} // namespace ats::intake
