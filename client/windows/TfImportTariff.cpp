/*
 * Asks which column of a sheet supplies each of four tariff fields. The lists are filled with the
 * same headers, so a list's index is the column's position among them, and -1 means no choice. A
 * change in a list runs updateOk, which enables OK according to complete() on the result of
 * columns(). Backspace and Enter are intercepted, the first to undo a choice, the second to keep
 * it from closing the dialog.
 */
#include "client/windows/TfImportTariff.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ats::client {

TfImportTariff::TfImportTariff(const QStringList& headers, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfImportTariff"));
    setWindowTitle(QStringLiteral("Импорт данных о тарифах из внешнего источника..."));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")));

    auto* layout = new QVBoxLayout(this);
    auto* lbHint = new QLabel(QStringLiteral("Укажите поля, соответствующие необходимым данным!"), this);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    layout->addWidget(lbHint);

    auto* form = new QFormLayout;
    // The three arrays run parallel to m_lists: position i must mean the same field in each, and
    // columns() relies on that order too.
    const char* const names[] = {"cbCode", "cbName", "cbPlan", "cbAttribute"};
    const char* const labels[] = {"Номер:", "Город / Страна:", "Тарифный план:", "Признак звонка:"};
    const char* const labelNames[] = {"lbCode", "lbName", "lbPlan", "lbAttribute"};
    for (std::size_t i = 0; i < m_lists.size(); ++i) {
        auto* list = new QComboBox(this);
        list->setObjectName(QString::fromUtf8(names[i]));
        list->addItems(headers);
        // Adding items to an empty list selects the first of them, which would pass for a choice.
        // At -1 the placeholder shows instead.
        list->setCurrentIndex(-1);
        list->setPlaceholderText(QStringLiteral("—"));
        list->setMinimumWidth(260);
        list->installEventFilter(this);
        // Connected only after the index is set, because updateOk needs m_ok and all four lists,
        // which are not there yet during this loop.
        connect(list, &QComboBox::currentIndexChanged, this, &TfImportTariff::updateOk);
        auto* label = new QLabel(QString::fromUtf8(labels[i]), this);
        label->setObjectName(QString::fromUtf8(labelNames[i]));
        label->setBuddy(list);
        form->addRow(label, list);
        m_lists[i] = list;
    }
    layout->addLayout(form);

    auto* lbWarning = new QLabel(QStringLiteral("ВНИМАНИЕ: Все поля, кроме признака, обязательны!"), this);
    lbWarning->setObjectName(QStringLiteral("lbWarning"));
    lbWarning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    layout->addWidget(lbWarning);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("btOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btCancel"));
    // Only a click closes the dialog with OK: Enter in a list does not.
    m_ok->setAutoDefault(false);
    m_ok->setDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    updateOk();
}

TariffColumns TfImportTariff::columns() const {
    // With the first three headers chosen in order and no attribute, this gives 0, 1, 2 and -1.
    return {m_lists[0]->currentIndex(), m_lists[1]->currentIndex(), m_lists[2]->currentIndex(),
            m_lists[3]->currentIndex()};
}

void TfImportTariff::updateOk() {
    m_ok->setEnabled(columns().complete());
}

bool TfImportTariff::eventFilter(QObject* watched, QEvent* event) {
    // Clearing a list that had a choice emits currentIndexChanged, so OK is judged again.
    // Returning true keeps the key from the list itself.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace)
        if (auto* list = qobject_cast<QComboBox*>(watched)) {
            list->setCurrentIndex(-1);
            return true;
        }
    return QDialog::eventFilter(watched, event);
}

void TfImportTariff::keyPressEvent(QKeyEvent* event) {
    // QDialog would answer these keys by clicking the default button. Key_Enter is the one on the
    // keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace ats::client
