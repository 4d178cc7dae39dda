#pragma once

#include "client/core/CallLogFilter.h"

#include <QHash>
#include <QWidget>

#include <string_view>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QToolButton;

namespace ats::lang {
class LanguageFile;
}

namespace ats::client {

class DataModule;

// The controls of the filter panel ("Панель фильтров"): period, look-ups, call type and phone mask.
// It keeps a CallLogFilter in step with the controls and applies the coupling rules to both.
class LogFilterPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogFilterPanel)

public:
    LogFilterPanel(DataModule& dataModule, bool showAccountCodes, QWidget* parent = nullptr);

    const CallLogFilter& filter() const noexcept { return m_filter; }
    // Sets every control from the filter (e.g. dates given on the command line).
    void setFilter(const CallLogFilter& filter);
    // Fills the look-ups again from the data module's datasets, keeping the chosen values.
    void reloadLookups();
    // The look-ups' "all" entries from the language file (key "<look-up>.AllItem" of the window's
    // section); the built-in texts where the file has none.
    void translateAllEntries(const lang::LanguageFile& file, std::string_view section);
    QToolButton* runButton() const noexcept { return m_btRun; }
    QToolButton* printButton() const noexcept { return m_btPrint; }

signals:
    // The start button, or Enter in the mask field.
    void runRequested();

private:
    QComboBox* addLookup(const char* objectName, const QString& hint);
    void fillLookup(QComboBox* box, const std::vector<FilterChoice>& choices, const QString& value);
    void selectValue(QComboBox* box, const QString& value);
    QString allEntry(QComboBox* box, const char* builtIn) const;
    void showFilter();
    void sortOrderMenu(QComboBox* box, LookupModel& lookup, const char* byNameOrder,
                       const char* byNumberOrder, const QString& byNumberCaption, const QPoint& at);

    DataModule& m_dataModule;
    bool m_showAccountCodes;
    CallLogFilter m_filter;
    bool m_updating = false;
    QDateEdit* m_edDateBegin;
    QDateEdit* m_edDateEnd;
    QTimeEdit* m_edTimeBegin;
    QTimeEdit* m_edTimeEnd;
    QComboBox* m_cbName;
    QComboBox* m_cbDepartment;
    QComboBox* m_cbCoLine;
    QComboBox* m_cbOperator;
    QComboBox* m_cbAccCode;
    QComboBox* m_cbTariffPlan;
    QComboBox* m_cbCallType;
    QLineEdit* m_edMask;
    QToolButton* m_btRun;
    QToolButton* m_btPrint;
    QHash<const QComboBox*, QString> m_allEntries; // translated "all" entries
};

} // namespace ats::client
