#pragma once

#include <QDialog>

#include <vector>

class QHeaderView;
class QListWidget;

namespace ats::client {

// "Настройка колонок": a check list of a grid's column titles ("group|title"), checked = visible.
// OK applies the visibility to every listed column; removed columns are not listed.
class ColumnsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColumnsDialog)

public:
    // titles: the full title of each logical column; listed: the columns offered.
    ColumnsDialog(QHeaderView& header, const QStringList& titles, const std::vector<int>& listed,
                  QWidget* parent = nullptr);
    // Applies the checks to the header (what OK does).
    void apply();
    QListWidget* list() const noexcept { return m_list; }

private:
    QHeaderView& m_header;
    QListWidget* m_list;
};

} // namespace ats::client
