/*
 * Lists the offered columns in their on-screen order with a check box each, and writes the checks
 * back to the header once the dialog is accepted; cancelling leaves the header untouched. The
 * header is held by reference and must outlive the dialog.
 */
#include "client/windows/ColumnsDialog.h"

#include "shared/widgets/DialogButtons.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ats::client {

ColumnsDialog::ColumnsDialog(QHeaderView& header, const QStringList& titles, const std::vector<int>& listed,
                             QWidget* parent)
    : QDialog(parent), m_header(header) {
    setObjectName(QStringLiteral("TfColumns"));
    setWindowTitle(QStringLiteral("Настройка колонок"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("clbColumns"));
    // In the grid's order.
    std::vector<int> ordered = listed;
    std::sort(ordered.begin(), ordered.end(),
              [&header](int a, int b) { return header.visualIndex(a) < header.visualIndex(b); });
    for (const int column : ordered) {
        auto* item = new QListWidgetItem(titles.value(column), m_list);
        // The row in this list follows the visual order, so the item carries the logical index
        // that apply needs to address the right section.
        item->setData(Qt::UserRole, column);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(header.isSectionHidden(column) ? Qt::Unchecked : Qt::Checked);
    }
    layout->addWidget(m_list);
    layout->addWidget(widgets::okCancelButtons(*this));
    connect(this, &QDialog::accepted, this, &ColumnsDialog::apply);
    resize(340, 460);
}

// Changes visibility only: a hidden section keeps its visual position and reappears there when
// checked again.
void ColumnsDialog::apply() {
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        m_header.setSectionHidden(item->data(Qt::UserRole).toInt(), item->checkState() != Qt::Checked);
    }
}

} // namespace ats::client
