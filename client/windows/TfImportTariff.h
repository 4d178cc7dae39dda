#pragma once

#include "client/core/TariffSheetImport.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QComboBox;
class QPushButton;

namespace ats::client {

// "Импорт данных о тарифах из внешнего источника...": which column of the workbook holds the
// number, the city or country, the price plan and the call attribute. OK is enabled only while the
// first three have a choice; Backspace clears the focused list; only a click on OK closes it.
class TfImportTariff final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfImportTariff)

public:
    TfImportTariff(const QStringList& headers, QWidget* parent = nullptr);

    TariffColumns columns() const;
    QComboBox* list(int index) const { return m_lists.at(static_cast<std::size_t>(index)); }
    QPushButton* okButton() const { return m_ok; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateOk();

    std::array<QComboBox*, 4> m_lists{};
    QPushButton* m_ok = nullptr;
};

} // namespace ats::client
