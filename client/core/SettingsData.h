#pragma once

#include "client/core/EditableTableModel.h"
#include "client/core/UserRights.h"

#include <QColor>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace ats::client {

class DataModule;

// The tabs of the settings window, in their order.
enum class SettingsPage : int {
    CO = 0,          // "CO линии"
    EXT = 1,         // "EXT линии"
    Tariff = 2,      // "Тариф" (directions)
    TariffPlan = 3,  // "Тарифный план"
    Currency = 4,    // "Валюты"
    AccountCode = 5, // "Коды доступа"
    Events = 6,      // "Наблюдаемые номера"
    AddSettings = 7, // "Дополнительные настройки"
};
inline constexpr int kSettingsPageCount = 8;

// Whether the exchange type prints no account codes (the account-code tab is hidden then).
bool exchangeWithoutAccountCodes(int atsType);
// The tabs the user sees: the rights mask decides lines (bit 1), extensions (2), directions (4),
// plans (8), account codes (16, and not for exchanges without codes) and additional settings (32);
// currencies and watched numbers are always shown.
std::vector<SettingsPage> visibleSettingsPages(const UserRights& rights, std::optional<int> atsType);

// The drop-down lists of the grids.
std::vector<Choice> tarificationChoices(int lastCode); // codes 0 .. lastCode with their labels
std::vector<Choice> weekdayChoices();       // 1 "понедельник" .. 7 "воскресенье"
std::vector<Choice> monthChoices();         // 1 "январь" .. 12 "декабрь"
std::vector<Choice> dayOfMonthChoices();    // 1 "01" .. 31 "31"
std::vector<Choice> callDirectionChoices(); // 0 "Исходящий", 1 "Входящий"

// The datasets of the settings window and what its commands do with them, window-free.
class SettingsData final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsData)

public:
    enum class NoteOwner { CO, EXT, AccountCode };

    explicit SettingsData(DataModule& dataModule, QObject* parent = nullptr);
    ~SettingsData() override;

    DataModule& dataModule() noexcept { return m_dataModule; }
    std::vector<SettingsPage> visiblePages() const;
    bool eventsEditable() const;
    bool isAdministrator() const;

    EditableTableModel& coLines() noexcept { return *m_co; }
    EditableTableModel& coHistory() noexcept { return *m_coHistory; }
    EditableTableModel& extLines() noexcept { return *m_ext; }
    EditableTableModel& extHistory() noexcept { return *m_extHistory; }
    EditableTableModel& tariffs() noexcept { return *m_tariff; }
    EditableTableModel& prices() noexcept { return *m_price; }
    EditableTableModel& priceItems() noexcept { return *m_priceItem; }
    EditableTableModel& currencies() noexcept { return *m_currency; }
    EditableTableModel& rates() noexcept { return *m_rate; }
    EditableTableModel& accountCodes() noexcept { return *m_accountCode; }
    EditableTableModel& events() noexcept { return *m_events; }
    EditableTableModel& holidays() noexcept { return *m_holiday; }

    // Opens every dataset; false when one could not be read (the error was shown).
    bool open();

    // The current row of a master grid: its detail grid is read again for it.
    void selectCoLine(int row);
    void selectExtLine(int row);
    void selectPlan(int row);
    void selectCurrency(int row);
    int selectedCoLine() const noexcept { return m_coRow; }
    int selectedExtLine() const noexcept { return m_extRow; }
    int selectedPlan() const noexcept { return m_planRow; }
    std::optional<qlonglong> selectedPlanId() const;
    int selectedCurrency() const noexcept { return m_currencyRow; }

    // Deletes the current row of a history grid after "Вы уверены ?"; administrators only.
    bool deleteHistoryRow(EditableTableModel& history, int row);

    // "Дублировать запись": copies the selected plan as "___NEW PLAN___" and selects the copy, or
    // shows the copy error and selects the plan again. Returns the selected plan's row.
    int copyPlan();

    // A new rate of the selected currency: now, by the logged-in user.
    bool addRate();
    // Before an action of the rates navigator: asks whether to post a currency whose name is being
    // edited. False: the action does not run.
    bool beforeRatesAction();

    // The note editor.
    EditableTableModel& noteModel(NoteOwner owner);
    QString noteTitle(NoteOwner owner, int row);
    QString note(NoteOwner owner, int row);
    // Writes the text and posts the row; nothing is written when changed is false.
    bool storeNote(NoteOwner owner, int row, const QString& text, bool changed);

    // Watched numbers and colours of the settings row.
    bool watchedNumbersOn() const;
    void setWatchedNumbersOn(bool on);
    QColor watchedNumberColour() const;
    bool setWatchedNumberColour(const QColor& colour);
    QColor incomingCallColour() const;
    QColor internalCallColour() const;
    bool setCallColours(const QColor& incoming, const QColor& internal);

    // Reads a page's datasets again after an import (pending edits were posted before): the plan
    // list with the selected plan's items and the directions' plan names for the plan page.
    void reread(SettingsPage page);

    // Posts every dataset still in edit; false when one was refused (it stays in edit).
    bool postAll();
    // Posts what is pending and reads the client's shared lists again (closing the window).
    bool closeAll();

private:
    void makeModels();
    void refreshPlanChoices();
    void refreshCurrencyChoices();
    bool postRefusedMissingValue(const db::DbError& error);
    bool writeSettingsColumns(const std::vector<std::pair<const char*, QColor>>& columns);
    QColor settingsColour(const char* column) const;

    DataModule& m_dataModule;
    EditableTableModel* m_co = nullptr;
    EditableTableModel* m_coHistory = nullptr;
    EditableTableModel* m_ext = nullptr;
    EditableTableModel* m_extHistory = nullptr;
    EditableTableModel* m_tariff = nullptr;
    EditableTableModel* m_price = nullptr;
    EditableTableModel* m_priceItem = nullptr;
    EditableTableModel* m_currency = nullptr;
    EditableTableModel* m_rate = nullptr;
    EditableTableModel* m_accountCode = nullptr;
    EditableTableModel* m_events = nullptr;
    EditableTableModel* m_holiday = nullptr;
    int m_coRow = -1;
    int m_extRow = -1;
    int m_planRow = -1;
    int m_currencyRow = -1;
};

} // namespace ats::client
