/*
 * Keeps m_filter in step with a grid of filter controls. A change by the user goes from the
 * control into m_filter, and for all but call type and mask showFilter then writes the filter
 * back, so fields that moved along with it show at once. While that write runs, m_updating makes
 * the date and time handlers ignore the signals it causes. The look-ups have to be filled by
 * reloadLookups before a value can be selected in them. The panel runs no query itself: it emits
 * runRequested, and the conditions are read through filter().
 */
#include "client/windows/LogFilterPanel.h"

#include "client/core/DataModule.h"
#include "shared/lang/LanguageFile.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>

namespace ats::client {

namespace {

const char* const kAllNames = "< Все имена >";
const char* const kAllDepartments = "< Все отделы >";
const char* const kAllLines = "< Все гор.линии >";
const char* const kAllOperators = "< Все операторы >";
const char* const kAllAccountCodes = "< Все коды доступа >";
const char* const kAllTariffPlans = "< Все тар.планы >";

QLabel* caption(const char* objectName, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(objectName));
    return label;
}

} // namespace

// The order matters: controls are created and laid out, then filled and selected, and connected
// last, so the first fill triggers no handler. The data module is held by reference and must
// outlive the panel.
LogFilterPanel::LogFilterPanel(DataModule& dataModule, bool showAccountCodes, QWidget* parent)
    : QWidget(parent), m_dataModule(dataModule), m_showAccountCodes(showAccountCodes) {
    setObjectName(QStringLiteral("pnFiltrs"));
    setMinimumSize(640, 94);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    m_edDateBegin = new QDateEdit(this);
    m_edDateBegin->setObjectName(QStringLiteral("edDateBegin"));
    m_edDateBegin->setToolTip(QStringLiteral("Фильтр начальной даты отчетов"));
    m_edDateEnd = new QDateEdit(this);
    m_edDateEnd->setObjectName(QStringLiteral("edDateEnd"));
    m_edDateEnd->setToolTip(QStringLiteral("Фильтр конечной даты отчетов"));
    for (QDateEdit* edit : {m_edDateBegin, m_edDateEnd}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    m_edTimeBegin = new QTimeEdit(this);
    m_edTimeBegin->setObjectName(QStringLiteral("edTimeBegin"));
    m_edTimeBegin->setToolTip(QStringLiteral("Фильтр начального времени отчетов"));
    m_edTimeEnd = new QTimeEdit(this);
    m_edTimeEnd->setObjectName(QStringLiteral("edTimeEnd"));
    m_edTimeEnd->setToolTip(QStringLiteral("Фильтр конечного времени отчетов"));
    for (QTimeEdit* edit : {m_edTimeBegin, m_edTimeEnd})
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    m_cbName = addLookup("cbName", QStringLiteral("Фильтр имен и прикрепленных за ними внутренних линий"));
    m_cbDepartment = addLookup("cbDepartment", QStringLiteral("Фильтр отделов"));
    m_cbCoLine = addLookup("cbCoLine", QStringLiteral("Фильтр внешних (городских) линий"));
    m_cbOperator = addLookup("cbOperator", QStringLiteral("Фильтр операторов"));
    m_cbAccCode = addLookup("cbAccCode", QStringLiteral("Фильтр кодов доступа"));
    m_cbTariffPlan = addLookup("cbTariffPlan", QStringLiteral("Фильтр тарифных планов"));
    m_cbCallType = new QComboBox(this);
    m_cbCallType->setObjectName(QStringLiteral("cbCallType"));
    m_cbCallType->setToolTip(QStringLiteral("Фильтр типа звонков"));
    // The position in this list is the value kept in m_filter.callType: 0 for all calls, 2 for
    // incoming ones. setFilter uses the number as an index again, so inserting or reordering items
    // changes what an existing filter means.
    m_cbCallType->addItems({QStringLiteral("Все звонки"), QStringLiteral("Исходящие"),
                            QStringLiteral("Входящие"), QStringLiteral("Внутренние"),
                            QStringLiteral("Транзитные")});
    m_edMask = new QLineEdit(this);
    m_edMask->setObjectName(QStringLiteral("edMask"));
    m_edMask->setToolTip(
        QStringLiteral("Фильтр телефонных номеров.\r\nДля указания нескольких цифр можно "
                       "использовать знак *\r\nДля указания одной цифры можно использовать знак ?"));
    m_edMask->setClearButtonEnabled(true);

    m_btRun = new QToolButton(this);
    m_btRun->setObjectName(QStringLiteral("btRun"));
    m_btRun->setToolTip(QStringLiteral("Выполнить запрос (F5)"));
    m_btRun->setIcon(
        QIcon::fromTheme(QStringLiteral("view-refresh"), style()->standardIcon(QStyle::SP_BrowserReload)));
    m_btRun->setIconSize(QSize(32, 32));
    m_btRun->setAutoRaise(true);
    m_btPrint = new QToolButton(this);
    m_btPrint->setObjectName(QStringLiteral("btPrint"));
    m_btPrint->setToolTip(QStringLiteral("Печать (Ctrl-P)"));
    m_btPrint->setIcon(QIcon::fromTheme(QStringLiteral("document-print"),
                                        style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    m_btPrint->setIconSize(QSize(32, 32));
    m_btPrint->setAutoRaise(true);
    m_btPrint->setEnabled(false);

    grid->addWidget(caption("lbPeriod", "Период", this), 0, 0);
    grid->addWidget(m_edDateBegin, 0, 1);
    grid->addWidget(m_edTimeBegin, 0, 2);
    grid->addWidget(caption("lbName", "Имя", this), 0, 3);
    grid->addWidget(m_cbName, 0, 4);
    grid->addWidget(caption("lbCoLine", "Гор.линия", this), 0, 5);
    grid->addWidget(m_cbCoLine, 0, 6);
    grid->addWidget(caption("lbAccCode", "Код доступа", this), 0, 7);
    grid->addWidget(m_cbAccCode, 0, 8);
    grid->addWidget(caption("lbMask", "Номер телефона (маска)", this), 0, 9);
    grid->addWidget(m_edMask, 0, 10);
    grid->addWidget(m_edDateEnd, 1, 1);
    grid->addWidget(m_edTimeEnd, 1, 2);
    grid->addWidget(caption("lbDepartment", "Отдел", this), 1, 3);
    grid->addWidget(m_cbDepartment, 1, 4);
    grid->addWidget(caption("lbOperator", "Оператор", this), 1, 5);
    grid->addWidget(m_cbOperator, 1, 6);
    grid->addWidget(caption("lbTariffPlan", "Тар.план", this), 1, 7);
    grid->addWidget(m_cbTariffPlan, 1, 8);
    grid->addWidget(caption("lbCallType", "Тип звонка", this), 1, 9);
    grid->addWidget(m_cbCallType, 1, 10);
    grid->addWidget(m_btRun, 0, 11, 2, 1);
    grid->addWidget(m_btPrint, 0, 12, 2, 1);
    for (int column : {4, 6, 8, 10})
        grid->setColumnStretch(column, 1);

    reloadLookups();
    showFilter();

    // Both dates are passed whichever box changed. dateChanged also fires on setDate, hence the
    // m_updating test: without it, showing 01.03 to 31.03 over 01.01 to 31.01 would set the first
    // box, call setDates with 01.03 and the old 31.01, and overwrite the filter halfway through.
    auto dates = [this] {
        if (m_updating)
            return;
        m_filter.setDates(m_edDateBegin->date(), m_edDateEnd->date());
        showFilter();
    };
    connect(m_edDateBegin, &QDateEdit::dateChanged, this, dates);
    connect(m_edDateEnd, &QDateEdit::dateChanged, this, dates);
    // Despite its name, userTimeChanged also fires on setTime, so the guard is needed here too.
    // The filter gets what typedTimeFrom returns, which may differ from the typed time; showFilter
    // then puts the stored one in the box.
    connect(m_edTimeBegin, &QTimeEdit::userTimeChanged, this, [this](const QTime& time) {
        if (m_updating)
            return;
        m_filter.timeBegin = typedTimeFrom(time);
        showFilter();
    });
    connect(m_edTimeEnd, &QTimeEdit::userTimeChanged, this, [this](const QTime& time) {
        if (m_updating)
            return;
        m_filter.timeEnd = typedTimeTo(time);
        showFilter();
    });
    // activated fires on a user's choice but not on setCurrentIndex, so no m_updating test is
    // needed. The item's data goes into the filter, not its text, so translating or re-sorting the
    // entries doesn't affect it.
    auto chosen = [this](QComboBox* box, auto choose) {
        connect(box, &QComboBox::activated, this, [this, box, choose](int) {
            choose(box->currentData().toString());
            showFilter();
        });
    };
    // The first four go through methods of the filter, and showFilter then brings the other
    // controls in line with whatever those methods changed. Access code and tariff plan are plain
    // assignments.
    chosen(m_cbName, [this](const QString& v) { m_filter.chooseName(v); });
    chosen(m_cbDepartment, [this](const QString& v) { m_filter.chooseDepartment(v); });
    chosen(m_cbCoLine, [this](const QString& v) { m_filter.chooseLine(v); });
    chosen(m_cbOperator, [this](const QString& v) { m_filter.chooseOperator(v); });
    chosen(m_cbAccCode, [this](const QString& v) { m_filter.accCode = v; });
    chosen(m_cbTariffPlan, [this](const QString& v) { m_filter.tariffPlan = v; });
    // Call type and mask skip showFilter, which doesn't write these two. A setText while the user
    // types would also move the cursor to the end of the mask.
    connect(m_cbCallType, &QComboBox::activated, this, [this](int index) { m_filter.callType = index; });
    connect(m_edMask, &QLineEdit::textEdited, this, [this](const QString& text) { m_filter.mask = text; });
    connect(m_edMask, &QLineEdit::returnPressed, this, &LogFilterPanel::runRequested);
    connect(m_btRun, &QToolButton::clicked, this, &LogFilterPanel::runRequested);

    m_cbName->setContextMenuPolicy(Qt::CustomContextMenu);
    // The order strings serve twice, to set the query's order and to find the one to check-mark by
    // comparing with orderBy(), so their exact spelling counts.
    connect(m_cbName, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        sortOrderMenu(m_cbName, m_dataModule.qryEXT_Name(), "name,ext", "ext,name",
                      QStringLiteral("Сортировать по номеру"), at);
    });
    m_cbAccCode->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_cbAccCode, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        sortOrderMenu(m_cbAccCode, m_dataModule.qryAccountCode(), "name,acc_code", "acc_code,name",
                      QStringLiteral("Сортировать по коду"), at);
    });
}

QComboBox* LogFilterPanel::addLookup(const char* objectName, const QString& hint) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromUtf8(objectName));
    box->setToolTip(hint);
    // The width follows 12 characters instead of the longest entry, so one long name can't widen
    // the whole panel.
    box->setMinimumContentsLength(12);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMaxVisibleItems(20);
    return box;
}

void LogFilterPanel::fillLookup(QComboBox* box, const std::vector<FilterChoice>& choices,
                                const QString& value) {
    box->clear();
    for (const FilterChoice& choice : choices)
        box->addItem(choice.text, choice.value);
    selectValue(box, value);
}

// Falls back to entry 0 when the value is missing: findData then gives -1, which becomes 0, while
// a match at 3 stays 3. Only the display changes here; the filter keeps the missing value until
// something such as reloadLookups replaces it.
void LogFilterPanel::selectValue(QComboBox* box, const QString& value) {
    const int index = box->findData(value);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

// Refills all six look-ups, then takes the filter's values from what ended up selected. If
// department 7 has left the data, entry 0 is selected and m_filter.department becomes that entry's
// value, so the next query agrees with the screen.
void LogFilterPanel::reloadLookups() {
    const QSignalBlocker blockName(m_cbName);
    fillLookup(m_cbName, nameChoices(m_dataModule.qryEXT_Name(), allEntry(m_cbName, kAllNames)),
               m_filter.extLine);
    fillLookup(m_cbDepartment,
               departmentChoices(m_dataModule.qryEXT_Department(), allEntry(m_cbDepartment, kAllDepartments)),
               m_filter.department);
    fillLookup(m_cbCoLine, lineChoices(m_dataModule.qryCO_Name(), allEntry(m_cbCoLine, kAllLines)),
               m_filter.coLine);
    fillLookup(m_cbOperator,
               operatorChoices(m_dataModule.qryCO_Operator(), allEntry(m_cbOperator, kAllOperators)),
               m_filter.coOperator);
    fillLookup(m_cbAccCode,
               accountCodeChoices(m_dataModule.qryAccountCode(), m_showAccountCodes,
                                  allEntry(m_cbAccCode, kAllAccountCodes)),
               m_filter.accCode);
    fillLookup(m_cbTariffPlan,
               tariffPlanChoices(m_dataModule.qryTariffPrice(), allEntry(m_cbTariffPlan, kAllTariffPlans)),
               m_filter.tariffPlan);
    // A value that is gone shows (and passes) "all".
    m_filter.extLine = m_cbName->currentData().toString();
    m_filter.department = m_cbDepartment->currentData().toString();
    m_filter.coLine = m_cbCoLine->currentData().toString();
    m_filter.coOperator = m_cbOperator->currentData().toString();
    m_filter.accCode = m_cbAccCode->currentData().toString();
    m_filter.tariffPlan = m_cbTariffPlan->currentData().toString();
}

QString LogFilterPanel::allEntry(QComboBox* box, const char* builtIn) const {
    const auto found = m_allEntries.constFind(box);
    return found != m_allEntries.constEnd() ? *found : QString::fromUtf8(builtIn);
}

// Can run before or after a fill: a box still empty gets its text from m_allEntries at the next
// reloadLookups. Only the text of entry 0 changes, not its data, so the selection and the filter
// stay.
void LogFilterPanel::translateAllEntries(const lang::LanguageFile& file, std::string_view section) {
    const std::pair<QComboBox*, const char*> lookups[] = {
        {m_cbName, kAllNames},         {m_cbDepartment, kAllDepartments}, {m_cbCoLine, kAllLines},
        {m_cbOperator, kAllOperators}, {m_cbAccCode, kAllAccountCodes},   {m_cbTariffPlan, kAllTariffPlans}};
    // Emptied first, so a key absent from the new file falls back to the built-in text and not to
    // the previous language.
    m_allEntries.clear();
    for (const auto& [box, builtIn] : lookups) {
        const std::string key = box->objectName().toStdString() + ".AllItem";
        if (const std::optional<QString> text = file.value(section, key))
            m_allEntries.insert(box, *text);
        // The "all" entry always comes first.
        if (box->count() > 0)
            box->setItemText(0, allEntry(box, builtIn));
    }
}

// setText and setCurrentIndex emit neither textEdited nor activated, so nothing is written back to
// m_filter. callType has to be a position in the call type list, 0 to 4. No query is started.
void LogFilterPanel::setFilter(const CallLogFilter& filter) {
    m_filter = filter;
    showFilter();
    m_edMask->setText(m_filter.mask);
    m_cbCallType->setCurrentIndex(m_filter.callType);
}

// Leaves mask and call type to setFilter. The flag must cover all the date and time calls, as each
// can emit a change before the next box is set. Qt's editors ignore an invalid date or time and
// keep showing the old one.
void LogFilterPanel::showFilter() {
    m_updating = true;
    m_edDateBegin->setDate(m_filter.dateBegin);
    m_edDateEnd->setDate(m_filter.dateEnd);
    m_edTimeBegin->setTime(m_filter.timeBegin);
    m_edTimeEnd->setTime(m_filter.timeEnd);
    selectValue(m_cbName, m_filter.extLine);
    selectValue(m_cbDepartment, m_filter.department);
    selectValue(m_cbCoLine, m_filter.coLine);
    selectValue(m_cbOperator, m_filter.coOperator);
    selectValue(m_cbAccCode, m_filter.accCode);
    selectValue(m_cbTariffPlan, m_filter.tariffPlan);
    m_updating = false;
}

void LogFilterPanel::sortOrderMenu(QComboBox* box, LookupModel& lookup, const char* byNameOrder,
                                   const char* byNumberOrder, const QString& byNumberCaption,
                                   const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName(box->objectName() + QStringLiteral("_pm"));
    QAction* byName = menu.addAction(QStringLiteral("Сортировать по именам"));
    QAction* byNumber = menu.addAction(byNumberCaption);
    byName->setCheckable(true);
    byNumber->setCheckable(true);
    byName->setChecked(lookup.orderBy() == byNameOrder);
    byNumber->setChecked(lookup.orderBy() == byNumberOrder);
    // The point is in the box's own coordinates, but exec() wants screen ones. Closing the menu
    // without choosing gives null.
    QAction* picked = menu.exec(box->mapToGlobal(at));
    if (picked == nullptr)
        return;
    const std::string order = picked == byName ? byNameOrder : byNumberOrder;
    // The lists are refilled only if guarded reports success. Entries are reselected by value, so
    // the chosen one stays chosen at its new position.
    if (m_dataModule.guarded([&] { lookup.setOrderBy(order, m_dataModule.trRead()); }))
        reloadLookups();
}

} // namespace ats::client
