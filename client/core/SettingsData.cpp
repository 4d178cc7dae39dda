/*
 * Keeps the editable tables behind the settings pages and ties master lists to their details:
 * lines and extensions to their history, price plans to their items, currencies to their rates.
 * The constructor builds the models and their callbacks; open() then loads the main lists and
 * selects the first row of each master, which loads its detail list. The selected row numbers are
 * shared state, read by callbacks and by later calls, so they must be renewed whenever a master
 * list is read again. Edits are stored by the models' post(), while plan copies and colours run
 * their own statement on trUpdate(). closeAll() posts what is pending and reopens the shared
 * lookup lists.
 */
#include "client/core/SettingsData.h"

#include "client/core/DataModule.h"
#include "shared/db/DbError.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace ats::client {

namespace {

// Bound as the second argument of sp_copy_price in copyPlan(), which shows an "already exists"
// message when no new id comes back.
const char* const kNewPlanName = "___NEW PLAN___";

// For columns the code needs in a row but the user does not see. Integer suits the ids and flags;
// NOTE passes Text.
FieldDef hidden(const char* name, FieldKind kind = FieldKind::Integer) {
    FieldDef def;
    def.name = name;
    def.kind = kind;
    def.visible = false;
    return def;
}

// The title bytes are read as UTF-8, so the Cyrillic literals in this file must reach the program
// in that encoding.
FieldDef column(const char* name, const char* title, FieldKind kind = FieldKind::Text) {
    FieldDef def;
    def.name = name;
    def.title = QString::fromUtf8(title);
    def.kind = kind;
    return def;
}

// Like the helpers below, this takes the definition by value and returns the changed copy. They
// set different members, so they can be nested around column() in any order.
FieldDef required(FieldDef def) {
    def.required = true;
    return def;
}

// Clears written as well, which USERNAME in the rates list needs: it comes from a joined table and
// is no column of currency_rate. A field that is locked but still belongs to the table sets
// readOnly alone, as DATE_CHANGE there does.
FieldDef readOnly(FieldDef def) {
    def.readOnly = true;
    def.written = false;
    return def;
}

FieldDef hint(FieldDef def, const char* text) {
    def.hint = QString::fromUtf8(text);
    return def;
}

FieldDef choices(FieldDef def, std::vector<Choice> list) {
    def.choices = std::move(list);
    return def;
}

FieldDef formatted(FieldDef def, NumberFormat format) {
    def.format = format;
    return def;
}

const char* const kFirstSecondsHint =
    "При тарификации не учитывать первые ... секунд ПЕРВОЙ минуты разговора";

// Puts numbers into a QVariant as qlonglong, so that choice codes, flags and ids set in this file
// share one type.
QVariant integer(qlonglong value) {
    return QVariant::fromValue(value);
}

// The code of a label is its position plus first: with first = 1 the weekdays run from 1 for
// Monday to 7 for Sunday. A label inserted in the middle would shift the codes after it and so
// change the meaning of stored rows.
std::vector<Choice> labelled(int first, const std::vector<const char*>& labels) {
    std::vector<Choice> result;
    int code = first;
    for (const char* label : labels)
        result.push_back({integer(code++), QString::fromUtf8(label)});
    return result;
}

} // namespace

// Both ends of a range count, so 12 and 13 match {12, 13} and 14 matches nothing. A single type is
// written as a range of one, such as {7, 7}.
bool exchangeWithoutAccountCodes(int atsType) {
    static const std::vector<std::pair<int, int>> ranges{{4, 5},   {7, 7},   {12, 13}, {15, 16}, {21, 21},
                                                         {26, 31}, {33, 40}, {42, 53}, {56, 56}, {59, 59}};
    return std::any_of(ranges.begin(), ranges.end(), [atsType](const auto& range) {
        return atsType >= range.first && atsType <= range.second;
    });
}

// The pages come out in the order in which they are pushed. Currency and Events ask for no right,
// so a user without rights still gets these two.
std::vector<SettingsPage> visibleSettingsPages(const UserRights& rights, std::optional<int> atsType) {
    std::vector<SettingsPage> pages;
    if (rights.has(UserRights::EditCO))
        pages.push_back(SettingsPage::CO);
    if (rights.has(UserRights::EditEXT))
        pages.push_back(SettingsPage::EXT);
    if (rights.has(UserRights::EditTariff))
        pages.push_back(SettingsPage::Tariff);
    if (rights.has(UserRights::EditTariffPlan))
        pages.push_back(SettingsPage::TariffPlan);
    pages.push_back(SettingsPage::Currency);
    // An unknown exchange type does not hide the page; only a known type inside the ranges does.
    // With the right given, type 6 shows the page and type 7 does not.
    if (rights.has(UserRights::EditAccountCode) && !(atsType && exchangeWithoutAccountCodes(*atsType)))
        pages.push_back(SettingsPage::AccountCode);
    pages.push_back(SettingsPage::Events);
    if (rights.has(UserRights::EditAddSettings))
        pages.push_back(SettingsPage::AddSettings);
    return pages;
}

// The position of a label is its code, from 0 for per-minute charging to 23 for the last entry, so
// new labels can only go at the end.
std::vector<Choice> tarificationChoices(int lastCode) {
    static const std::vector<const char*> labels{"Поминутная",
                                                 "Посекундная",
                                                 "2-секундная",
                                                 "3-секундная",
                                                 "4-секундная",
                                                 "5-секундная",
                                                 "6-секундная",
                                                 "10-секундная",
                                                 "12-секундная",
                                                 "15-секундная",
                                                 "20-секундная",
                                                 "30-секундная",
                                                 "1-ая минута полностью, далее посекундная",
                                                 "1-ая минута полностью, далее 2-секундная",
                                                 "1-ая минута полностью, далее 3-секундная",
                                                 "1-ая минута полностью, далее 4-секундная",
                                                 "1-ая минута полностью, далее 5-секундная",
                                                 "1-ая минута полностью, далее 6-секундная",
                                                 "1-ая минута полностью, далее 10-секундная",
                                                 "1-ая минута полностью, далее 12-секундная",
                                                 "1-ая минута полностью, далее 15-секундная",
                                                 "1-ая минута полностью, далее 20-секундная",
                                                 "1-ая минута полностью, далее 30-секундная",
                                                 "В разрезе секунд"};
    std::vector<Choice> all = labelled(0, labels);
    // lastCode is inclusive, hence the + 1: 22 keeps 23 entries and drops the last, 23 keeps all
    // 24. The clamp turns -1 into an empty list and 40 into the full one, so resize() never adds
    // blank entries.
    all.resize(static_cast<std::size_t>(std::clamp(lastCode + 1, 0, static_cast<int>(all.size()))));
    return all;
}

std::vector<Choice> weekdayChoices() {
    return labelled(1, {"понедельник", "вторник", "среда", "четверг", "пятница", "суббота", "воскресенье"});
}

std::vector<Choice> monthChoices() {
    return labelled(1, {"январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь",
                        "октябрь", "ноябрь", "декабрь"});
}

// Only the label is padded to two digits: the fifth day has the value 5 and the text "05".
std::vector<Choice> dayOfMonthChoices() {
    std::vector<Choice> days;
    for (int day = 1; day <= 31; ++day)
        days.push_back({integer(day), QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'))});
    return days;
}

// 0 is outgoing and 1 incoming; the onNewRow callback of m_priceItem relies on this when it starts
// an item with 0.
std::vector<Choice> callDirectionChoices() {
    return labelled(0, {"Исходящий", "Входящий"});
}

// Nothing is loaded here. The lists have rows only after open().
SettingsData::SettingsData(DataModule& dataModule, QObject* parent)
    : QObject(parent), m_dataModule(dataModule) {
    makeModels();
}

SettingsData::~SettingsData() = default;

// Describes each table by its select, key columns, key source and fields, then attaches the
// callbacks. Those that capture this read the selected rows when they run, not now, so they follow
// later selections.
void SettingsData::makeModels() {
    // This object is passed as the parent, so the models share its lifetime and are not deleted by
    // hand.
    auto make = [this](TableDef table, std::vector<FieldDef> fields) {
        return new EditableTableModel(m_dataModule, std::move(table), std::move(fields), this);
    };
    // Captures nothing, so the onNewRow callbacks can keep a copy of it after makeModels() has
    // returned.
    auto today = [](EditableTableModel& model, int row, const char* field) {
        model.setValue(row, field, QDate::currentDate());
    };

    // External lines and their history.
    std::vector<FieldDef> coFields{
        hidden("ID_CO_LINE"),
        required(column("CO", "CO")),
        column("NAME", "Тел.номер линии"),
        column("OPERATOR", "Оператор"),
        hint(column("SAVE_LOG", "Записывать в базу", FieldKind::Flag),
             "Записывать или нет в базу данные по текущей линии"),
        hint(choices(column("TYPE_TARIFFICATION", "Тип тарификации", FieldKind::Integer),
                     tarificationChoices(22)),
             "Тип тарификации: поминутная, посекундная и т.д."),
        hint(column("DONTUSEFIRSTSECONDS", kFirstSecondsHint, FieldKind::Integer), kFirstSecondsHint),
        column("DATE_CHANGE", "Дата ввода", FieldKind::Date),
        hidden("NOTE", FieldKind::Text),
        hidden("FLAG_HISTORY"),
    };
    // Current lines and their former versions share one table. flag_history=0 marks a current row,
    // and a history row names its line in id_co_line_history.
    m_co = make({"co_line",
                 "select * from co_line where flag_history=0 order by co",
                 {"ID_CO_LINE"},
                 "GEN_ID_CO_LINE",
                 TableDef::KeyFrom::BeforePost,
                 {}},
                coFields);
    // The loop takes each definition by value, so locking the history columns and hiding CO leaves
    // the editable list as it was.
    std::vector<FieldDef> coHistoryFields;
    for (FieldDef def : coFields) {
        def.readOnly = true;
        if (def.name == "CO")
            def.visible = false;
        coHistoryFields.push_back(def);
    }
    // The one parameter is the id of the selected line, set by selectCoLine(). The highest row id
    // comes first.
    m_coHistory = make({"co_line",
                        "select * from co_line where flag_history=1 and id_co_line_history=? "
                        "order by id_co_line desc",
                        {"ID_CO_LINE"},
                        {},
                        TableDef::KeyFrom::Database,
                        {}},
                       coHistoryFields);
    // FLAG_HISTORY must be 0, or the new row would not match the select of this list and would be
    // gone after the next open().
    m_co->onNewRow = [today](EditableTableModel& model, int row) {
        model.setValue(row, "SAVE_LOG", integer(1));
        model.setValue(row, "FLAG_HISTORY", integer(0));
        today(model, row, "DATE_CHANGE");
    };
    // The history shown belongs to m_coRow, so it is read again only when that line was the one
    // posted.
    m_co->afterPost = [this](EditableTableModel&, int row) {
        if (row == m_coRow)
            selectCoLine(row);
    };

    // Extensions and their history.
    std::vector<FieldDef> extFields{
        hidden("ID_EXT_LINE"),
        required(column("EXT", "EXT")),
        column("NAME", "Имя"),
        column("DEPARTMENT", "Отдел"),
        column("SAVE_LOG", "Записывать в базу", FieldKind::Flag),
        column("DATE_CHANGE", "Дата ввода", FieldKind::Date),
        hidden("NOTE", FieldKind::Text),
        hidden("FLAG_HISTORY"),
    };
    // The last member holds a delete for the history rows of one extension, with its id as the
    // parameter; co_line has no such statement.
    m_ext = make({"ext_line",
                  "select * from ext_line where flag_history=0 order by ext",
                  {"ID_EXT_LINE"},
                  "GEN_ID_EXT_LINE",
                  TableDef::KeyFrom::BeforePost,
                  {"delete from ext_line where id_ext_line_history = ?"}},
                 extFields);
    std::vector<FieldDef> extHistoryFields;
    for (FieldDef def : extFields) {
        def.readOnly = true;
        if (def.name == "EXT")
            def.visible = false;
        extHistoryFields.push_back(def);
    }
    m_extHistory = make({"ext_line",
                         "select * from ext_line where flag_history=1 and id_ext_line_history=? "
                         "order by id_ext_line desc",
                         {"ID_EXT_LINE"},
                         {},
                         TableDef::KeyFrom::Database,
                         {}},
                        extHistoryFields);
    // The callback works on the model it is handed, not on m_co, so both can share it. It needs
    // SAVE_LOG, FLAG_HISTORY and DATE_CHANGE, which must therefore stay in both field lists.
    m_ext->onNewRow = m_co->onNewRow;
    m_ext->afterPost = [this](EditableTableModel&, int row) {
        if (row == m_extRow)
            selectExtLine(row);
    };

    // Directions.
    m_tariff =
        make({"tariff", "select * from tariff order by code", {"CODE"}, {}, TableDef::KeyFrom::Database, {}},
             {
                 required(column("CODE", "Номер")),
                 required(column("NAME", "Город / Страна")),
                 column("ID_PRICE", "Тарифный план", FieldKind::Integer),
                 hint(column("MOBIL_PHONE", "Моб.телефон", FieldKind::Flag),
                      "Признак, что звонок будет на мобильный телефон"),
                 column("COLOR_FONT", "Цвет шрифта", FieldKind::Colour),
                 column("NAME2", "Признак звонка"),
             });
    // Directions have no generated key: CODE is typed by the user and required, so only the flag
    // gets a starting value.
    m_tariff->onNewRow = [](EditableTableModel& model, int row) {
        model.setValue(row, "MOBIL_PHONE", integer(0));
    };
    // Colours just the cell of the colour column, as a sample of the stored value. A value that
    // gives no valid colour yields nullopt, so the cell gets no colour from here.
    m_tariff->foreground = [](const EditableTableModel& model, int row, int col) -> std::optional<QColor> {
        if (model.field(col).name != "COLOR_FONT")
            return std::nullopt;
        const QColor colour = colourFromWindows(model.value(row, "COLOR_FONT"));
        return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
    };

    // Price plans and their items.
    m_price = make({"price",
                    "select id_price, name from price order by name",
                    {"ID_PRICE"},
                    "GEN_ID_PRICE",
                    TableDef::KeyFrom::BeforePost,
                    {}},
                   {hidden("ID_PRICE"), required(column("NAME", "Название плана"))});
    m_price->onPostRefused = [this](const db::DbError& error) { return postRefusedMissingValue(error); };
    // The ID_PRICE column of m_tariff shows plan names from this list, so a new or renamed plan
    // has to reach its choices at once.
    m_price->afterPost = [this](EditableTableModel&, int) { refreshPlanChoices(); };

    // Lists the items of one plan; selectPlan() sets the plan id as the parameter. ID_CURRENCY has
    // no choices yet, as these come from refreshCurrencyChoices().
    m_priceItem = make(
        {"price_item",
         "select * from price_item where id_price = ? order by day_begin, day_end, time_begin, time_end, co",
         {"ID_PRICE_ITEM"},
         "GEN_ID_PRICE_ITEM",
         TableDef::KeyFrom::BeforePost,
         {}},
        {
            hidden("ID_PRICE_ITEM"),
            hidden("ID_PRICE"),
            required(choices(column("DAY_BEGIN", "День начала", FieldKind::Integer), weekdayChoices())),
            required(choices(column("DAY_END", "День окончания", FieldKind::Integer), weekdayChoices())),
            required(column("TIME_BEGIN", "Время начала", FieldKind::Time)),
            required(column("TIME_END", "Время окончания", FieldKind::Time)),
            required(hint(formatted(column("PRICE", "Цена за минуту (в валюте)", FieldKind::Double),
                                    NumberFormat::Price),
                          "Цена за минуту разговора")),
            column("ID_CURRENCY", "Валюта", FieldKind::Integer),
            column("CO", "CO линия"),
            formatted(column("PAY_FOR_START_TALK", "Цена за соединение", FieldKind::Double),
                      NumberFormat::Price),
            [] {
                // Offers code 23, which the list for lines leaves out by stopping at 22. A lambda
                // builds the field because none of the helpers sets clearable.
                FieldDef def = choices(column("TYPE_TARIFFICATION", "Тип тарификации", FieldKind::Integer),
                                       tarificationChoices(23));
                def.clearable = true;
                return def;
            }(),
            hint(column("DONTUSEFIRSTSECONDS", "Не учит.первые ... секунд", FieldKind::Integer),
                 kFirstSecondsHint),
            column("SEC_BEGIN", "Секунды с", FieldKind::Integer),
            column("SEC_END", "Секунды по", FieldKind::Integer),
            column("DATE_CHANGE", "Дата ввода", FieldKind::Date),
            choices(column("FLAG_DIRECTION", "Направление звонка", FieldKind::Integer),
                    callDirectionChoices()),
        });
    // The end time starts at the last second of the day and the direction at outgoing. Days, begin
    // time and price are required too but get no default, so the user has to fill them in.
    m_priceItem->onNewRow = [this, today](EditableTableModel& model, int row) {
        today(model, row, "DATE_CHANGE");
        model.setValue(row, "TIME_END", QTime(23, 59, 59));
        model.setValue(row, "FLAG_DIRECTION", integer(0));
        if (const std::optional<qlonglong> plan = selectedPlanId())
            model.setValue(row, "ID_PRICE", integer(*plan));
    };
    // Overwrites the plan id just before the row is stored. With no plan selected the row keeps
    // the id it has, which reread() depends on.
    m_priceItem->beforePost = [this](EditableTableModel& model, int row) {
        // An item always belongs to the plan selected in the list.
        if (const std::optional<qlonglong> plan = selectedPlanId())
            model.setValue(row, "ID_PRICE", integer(*plan));
    };
    m_priceItem->onPostRefused = [this](const db::DbError& error) { return postRefusedMissingValue(error); };

    // Currencies and their rates.
    m_currency = make({"currency",
                       "select id_currency, name from currency order by name",
                       {"ID_CURRENCY"},
                       "GEN_ID_CURRENCY",
                       TableDef::KeyFrom::NewRow,
                       {}},
                      {hidden("ID_CURRENCY"), column("NAME", "Название")});
    // Price items show currency names from this list, so their choices are rebuilt after a
    // currency is added or renamed.
    m_currency->afterPost = [this](EditableTableModel&, int) { refreshCurrencyChoices(); };
    // The left join keeps a rate in the list even when its id_user matches no user; the name is
    // then empty.
    m_rate = make({"currency_rate",
                   "select r.id_rate, r.id_currency, r.rate, r.date_change, r.id_user, u.name as username "
                   "from currency_rate r left join users u on u.id_user = r.id_user "
                   "where r.id_currency = ? order by r.date_change desc",
                   {"ID_RATE"},
                   "GEN_ID_CURRENCY_RATE",
                   TableDef::KeyFrom::BeforePost,
                   {}},
                  {
                      hidden("ID_RATE"),
                      hidden("ID_CURRENCY"),
                      formatted(column("RATE", "Курс", FieldKind::Double), NumberFormat::Rate),
                      // Stamped when the rate is added, never typed.
                      [] {
                          FieldDef def = column("DATE_CHANGE", "Дата изменения", FieldKind::Timestamp);
                          def.readOnly = true;
                          return def;
                      }(),
                      hidden("ID_USER"),
                      readOnly(column("USERNAME", "Изменял(а)")),
                  });
    // A new rate is a new row with its own time and user, so the earlier ones stay as a record.
    m_rate->setInsertOnly(true);
    // Ties the rate to the selected currency and stamps time and user. USERNAME is set for
    // display, because the join supplies it only when the list is read again. Without a current
    // user, ID_USER and USERNAME stay unset.
    m_rate->onNewRow = [this](EditableTableModel& model, int row) {
        if (m_currencyRow >= 0)
            model.setValue(row, "ID_CURRENCY", m_currency->value(m_currencyRow, "ID_CURRENCY"));
        model.setValue(row, "DATE_CHANGE", QDateTime::currentDateTime());
        if (const std::optional<CurrentUser>& user = m_dataModule.currentUser()) {
            model.setValue(row, "ID_USER", integer(user->userId));
            model.setValue(row, "USERNAME", user->userName);
        }
    };

    // Account codes, watched numbers, holidays.
    m_accountCode = make({"account_code", {}, {"ACC_CODE"}, {}, TableDef::KeyFrom::Database, {}},
                         {required(column("ACC_CODE", "Код доступа")),
                          required(column("NAME", "Кому принадлежит")), hidden("NOTE", FieldKind::Text)});
    // open() makes this list read-only for a user without the EditEvents right.
    m_events = make({"events",
                     "select id_event, dial_number from events order by dial_number",
                     {"ID_EVENT"},
                     "GEN_ID_EVENT",
                     TableDef::KeyFrom::BeforePost,
                     {}},
                    {hidden("ID_EVENT"),
                     column("DIAL_NUMBER", "Номера, при наборе которых будет выводиться предупреждение")});
    // DAYS is a weekday code saying how the holiday counts: day 1, month 1 and DAYS 7 make the
    // first of January count as a Sunday.
    m_holiday =
        make({"holiday",
              "select id_holiday, day_holiday, month_holiday, days from holiday "
              "order by month_holiday, day_holiday",
              {"ID_HOLIDAY"},
              "GEN_ID_HOLIDAY",
              TableDef::KeyFrom::NewRow,
              {}},
             {hidden("ID_HOLIDAY"),
              choices(column("DAY_HOLIDAY", "День праздника", FieldKind::Integer), dayOfMonthChoices()),
              choices(column("MONTH_HOLIDAY", "Месяц праздника", FieldKind::Integer), monthChoices()),
              choices(column("DAYS", "Считать как", FieldKind::Integer), weekdayChoices())});
}

// Without a current user a default UserRights is used. The exchange type comes from row 0 of
// qryPS(); an invalid value is passed on as unknown, not as type 0.
std::vector<SettingsPage> SettingsData::visiblePages() const {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    const QVariant atsType = m_dataModule.qryPS().value(0, "ATS_TYPE");
    return visibleSettingsPages(user ? user->rights : UserRights{},
                                atsType.isValid() ? std::optional<int>(atsType.toInt()) : std::nullopt);
}

// False when there is no current user. The answer is applied to m_events in open(), so a change of
// user takes effect there only after another open().
bool SettingsData::eventsEditable() const {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    return user && user->rights.has(UserRights::EditEvents);
}

// False when there is no current user; deleteHistoryRow() depends on it.
bool SettingsData::isAdministrator() const {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    return user && user->isAdministrator();
}

// The order matters: the master lists are opened first, the choices are built from their rows, and
// the selections then load the details. False means that a list in the loop failed to open;
// failures in the detail lists are not reported.
bool SettingsData::open() {
    // The account codes follow the order the user chose for the shared list.
    const std::string order = m_dataModule.qryAccountCode().orderBy();
    // m_accountCode was made with an empty select, so it cannot be opened before this call. An
    // empty order drops the whole "order by" clause, which would not be valid SQL without a
    // column.
    m_accountCode->setSelect("select acc_code, name, note from account_code" +
                             (order.empty() ? std::string() : " order by " + order));
    m_events->setReadOnly(!eventsEditable());
    bool ok = true;
    // open() stands before && so that it runs even after an earlier failure; with the operands
    // swapped, one bad table would leave the later ones unopened. m_holiday is not among them.
    for (EditableTableModel* model : {m_co, m_ext, m_price, m_currency, m_tariff, m_accountCode, m_events})
        ok = model->open() && ok;
    refreshPlanChoices();
    refreshCurrencyChoices();
    // -1 stands for no row. The detail select then gets a null parameter, and since "= null"
    // matches nothing in SQL, the detail list comes out empty.
    selectCoLine(m_co->rowCount() > 0 ? 0 : -1);
    selectExtLine(m_ext->rowCount() > 0 ? 0 : -1);
    selectPlan(m_price->rowCount() > 0 ? 0 : -1);
    selectCurrency(m_currency->rowCount() > 0 ? 0 : -1);
    return ok;
}

// A plan just being typed may have no id yet, as its key comes with KeyFrom::BeforePost. It is
// skipped, since a direction could not refer to it.
void SettingsData::refreshPlanChoices() {
    std::vector<Choice> plans;
    for (int row = 0; row < m_price->rowCount(); ++row)
        if (m_price->value(row, "ID_PRICE").isValid())
            plans.push_back({m_price->value(row, "ID_PRICE"), m_price->value(row, "NAME").toString()});
    m_tariff->setChoices("ID_PRICE", std::move(plans));
}

// The choices are a copy of the names, so this must run again after m_currency changes; its
// afterPost, open() and reread() do so.
void SettingsData::refreshCurrencyChoices() {
    std::vector<Choice> currencies;
    for (int row = 0; row < m_currency->rowCount(); ++row)
        currencies.push_back(
            {m_currency->value(row, "ID_CURRENCY"), m_currency->value(row, "NAME").toString()});
    m_priceItem->setChoices("ID_CURRENCY", std::move(currencies));
}

// Keeps the row for the afterPost callback and for reread(). A row of 0 or more is not checked
// here and must exist in m_co; a negative one empties the history.
void SettingsData::selectCoLine(int row) {
    m_coRow = row;
    m_coHistory->setParams({row >= 0 ? m_co->value(row, "ID_CO_LINE") : QVariant()});
    m_coHistory->open();
}

// Follows the same rules as selectCoLine(), with m_extRow and the extension history.
void SettingsData::selectExtLine(int row) {
    m_extRow = row;
    m_extHistory->setParams({row >= 0 ? m_ext->value(row, "ID_EXT_LINE") : QVariant()});
    m_extHistory->open();
}

// The range is checked on each call because m_planRow is only a row number and the list may have
// become shorter since it was set. A plan without an id also gives nullopt.
std::optional<qlonglong> SettingsData::selectedPlanId() const {
    if (m_planRow < 0 || m_planRow >= m_price->rowCount())
        return std::nullopt;
    const QVariant id = m_price->value(m_planRow, "ID_PRICE");
    return id.isValid() ? std::optional<qlonglong>(id.toLongLong()) : std::nullopt;
}

// The selection may stay where it was, when the item being edited cannot be posted. A caller that
// moves a cursor has to check which plan is selected afterwards.
void SettingsData::selectPlan(int row) {
    // The post must come before m_planRow changes, because beforePost writes the id of the
    // selected plan into the item; the other way round the item would move to the new plan. The
    // same row again skips the post and just reads the items anew.
    if (row != m_planRow && !m_priceItem->post())
        return;
    m_planRow = row;
    const std::optional<qlonglong> plan = selectedPlanId();
    m_priceItem->setParams({plan ? integer(*plan) : QVariant()});
    m_priceItem->open();
}

// m_currencyRow also tells addRate() and the onNewRow callback of m_rate which currency a new rate
// belongs to.
void SettingsData::selectCurrency(int row) {
    m_currencyRow = row;
    m_rate->setParams({row >= 0 ? m_currency->value(row, "ID_CURRENCY") : QVariant()});
    m_rate->open();
}

// Recognises a missing required value by the text "*** null ***" in the database message and shows
// a readable message in its place. False means that nothing was shown and the error is still to be
// handled.
bool SettingsData::postRefusedMissingValue(const db::DbError& error) {
    if (error.message().find("*** null ***") == std::string::npos)
        return false;
    m_dataModule.showMessage(errors::MessageKind::Error, m_dataModule.message(msg::RSFieldMustHaveValue));
    return true;
}

// Serves both history lists. Rights and row are checked before the question, so the user is not
// asked to confirm a deletion that would be refused anyway. False also covers a "no" from the
// user.
bool SettingsData::deleteHistoryRow(EditableTableModel& history, int row) {
    if (!isAdministrator() || row < 0 || row >= history.rowCount())
        return false;
    if (!m_dataModule.confirm())
        return false;
    return history.remove({row});
}

// Lets the database copy the selected plan and then selects the copy. Returns the row selected at
// the end, which is the former one when there is no source plan or its edit cannot be posted.
int SettingsData::copyPlan() {
    const std::optional<qlonglong> source = selectedPlanId();
    // The procedure works on stored rows, so a name still being edited has to be posted first. A
    // plan without an id has nothing stored to copy and ends here too.
    if (!source || !m_price->post())
        return m_planRow;
    std::optional<qlonglong> copy;
    m_dataModule.guarded([&] {
        db::Transaction& update = m_dataModule.trUpdate();
        db::TransactionGuard guard(update);
        db::Statement statement(update, "select new_id_price from sp_copy_price (?, ?)");
        statement.bind(static_cast<long long>(*source), kNewPlanName);
        db::ResultSet rows = statement.open();
        // No row, a null and 0 are treated alike: copy stays empty and the message below is shown.
        if (rows.next() && !rows.row().isNull(0) && rows.row().asInt64(0) != 0)
            copy = rows.row().asInt64(0);
        // Closes the cursor before the transaction it belongs to is committed.
        rows.close();
        guard.commit();
    });
    // The list is read again with or without a copy. Rows may have moved by then, so the plan to
    // select is looked up by id: the copy if there is one, otherwise the source.
    m_price->open();
    refreshPlanChoices();
    selectPlan(m_price->locate("ID_PRICE", integer(copy ? *copy : *source)));
    if (!copy)
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 m_dataModule.message(msg::RSErrorCopyTarPlanAlreadyExists));
    m_tariff->refresh();
    return m_planRow;
}

// A currency in edit is stored before its rates are touched, after asking the user. True means the
// rates may be worked on; false means that the user declined or the post failed.
bool SettingsData::beforeRatesAction() {
    if (!m_currency->isEditing())
        return true;
    if (!m_dataModule.confirm(m_dataModule.message(msg::RSCurrencyNameEditing)))
        return false;
    return m_currency->post();
}

// beforeRatesAction() comes first because it may post the currency; its id is checked only after
// that. Without a selected currency or an id there would be nothing to tie the rate to.
bool SettingsData::addRate() {
    if (!beforeRatesAction() || m_currencyRow < 0 ||
        !m_currency->value(m_currencyRow, "ID_CURRENCY").isValid())
        return false;
    // A rate still being edited is stored before another is begun; if it is refused, no new row is
    // added.
    if (!m_rate->post())
        return false;
    // Row 0 fits the order of the list, which has the latest date on top. The onNewRow callback
    // fills in the currency, time and user.
    return m_rate->insert(0);
}

// The return after the switch serves AccountCode and any value outside the enum, so a reference is
// returned on each path.
EditableTableModel& SettingsData::noteModel(NoteOwner owner) {
    switch (owner) {
    case NoteOwner::CO:
        return *m_co;
    case NoteOwner::EXT:
        return *m_ext;
    case NoteOwner::AccountCode:
        break;
    }
    return *m_accountCode;
}

QString SettingsData::noteTitle(NoteOwner owner, int row) {
    const MessageText& text = owner == NoteOwner::CO    ? msg::RSEditNoteForCO
                              : owner == NoteOwner::EXT ? msg::RSEditNoteForEXT
                                                        : msg::RSEditNoteForACC;
    const char* key = owner == NoteOwner::CO ? "CO" : owner == NoteOwner::EXT ? "EXT" : "ACC_CODE";
    QString title = m_dataModule.message(text);
    title.replace(QStringLiteral("%s"), noteModel(owner).value(row, key).toString());
    return title;
}

// A null note comes back as an empty string, because that is what QVariant::toString() gives.
QString SettingsData::note(NoteOwner owner, int row) {
    return noteModel(owner).value(row, "NOTE").toString();
}

// An unchanged note counts as success and causes no write. Otherwise the note is posted at once,
// and post() is not tried when setValue() refuses the text.
bool SettingsData::storeNote(NoteOwner owner, int row, const QString& text, bool changed) {
    if (!changed)
        return true;
    EditableTableModel& model = noteModel(owner);
    return model.setValue(row, "NOTE", text) && model.post();
}

bool SettingsData::watchedNumbersOn() const {
    return m_dataModule.settings().psLoggedCalledNumbers;
}

void SettingsData::setWatchedNumbersOn(bool on) {
    m_dataModule.setLoggedCalledNumbers(on);
}

// Reads the settings row as last loaded into qryPS(), which is why writeSettingsColumns() has to
// reopen it after a change.
QColor SettingsData::settingsColour(const char* column) const {
    return colourFromWindows(m_dataModule.qryPS().value(0, column));
}

QColor SettingsData::watchedNumberColour() const {
    return settingsColour("COLOR_FONT_LOG_CALLED_NUMBERS");
}

QColor SettingsData::incomingCallColour() const {
    return settingsColour("COLOR_FONT_INCOMING_CALLS");
}

QColor SettingsData::internalCallColour() const {
    return settingsColour("COLOR_FONT_INTERNAL_CALLS");
}

// Writes the given columns in one statement, so the two colours of setCallColours() change
// together or not at all. The names go into the SQL text as they are and must be constants from
// the code; only the values are bound. The list must not be empty, as the update would have
// nothing to set.
bool SettingsData::writeSettingsColumns(const std::vector<std::pair<const char*, QColor>>& columns) {
    return m_dataModule.guarded([&] {
        std::string sets;
        // The separator is left out before the first column, so two columns A and B give "A = ?, B
        // = ?".
        for (const auto& column : columns)
            sets += (sets.empty() ? "" : ", ") + std::string(column.first) + " = ?";
        db::Transaction& update = m_dataModule.trUpdate();
        db::TransactionGuard guard(update);
        db::Statement statement(update, "update updater$program_settings set " + sets +
                                            " where id_program_settings = 1");
        int at = 0;
        // Parameters count from 0 and follow the order of the loop above; both loops must walk the
        // list the same way, or colours would land in the wrong columns.
        for (const auto& column : columns)
            statement.setInt64(at++, windowsFromColour(column.second).toLongLong());
        statement.execute();
        guard.commit();
        // Comes after the commit because trRead() is another transaction, which cannot see the new
        // colours while they are uncommitted.
        m_dataModule.qryPS().open(m_dataModule.trRead());
    });
}

bool SettingsData::setWatchedNumberColour(const QColor& colour) {
    return writeSettingsColumns({{"COLOR_FONT_LOG_CALLED_NUMBERS", colour}});
}

bool SettingsData::setCallColours(const QColor& incoming, const QColor& internal) {
    return writeSettingsColumns(
        {{"COLOR_FONT_INCOMING_CALLS", incoming}, {"COLOR_FONT_INTERNAL_CALLS", internal}});
}

// Loads the tables of one page again and keeps the selection where it can. Pages without a case
// here, such as Currency and Events, are left as they are.
void SettingsData::reread(SettingsPage page) {
    switch (page) {
    case SettingsPage::CO:
        m_co->open();
        // Keeps the row number, not the line itself: with three rows left, row 5 becomes row 2,
        // and -1 becomes 0. An empty list is handled apart because the upper bound would be -1,
        // and std::clamp must not get a bound below the lower one.
        selectCoLine(m_co->rowCount() > 0 ? std::clamp(m_coRow, 0, m_co->rowCount() - 1) : -1);
        return;
    case SettingsPage::EXT:
        m_ext->open();
        selectExtLine(m_ext->rowCount() > 0 ? std::clamp(m_extRow, 0, m_ext->rowCount() - 1) : -1);
        return;
    case SettingsPage::Tariff:
    case SettingsPage::TariffPlan: {
        // A directions file may bring new plans, a price file new plans and currencies.
        const std::optional<qlonglong> plan = selectedPlanId();
        // The plan id was taken before this call, since the old row number may stand for another
        // plan afterwards.
        m_price->open();
        m_currency->open();
        refreshPlanChoices();
        refreshCurrencyChoices();
        const int row = plan ? m_price->locate("ID_PRICE", integer(*plan)) : -1;
        // While the row is -1, beforePost finds no selected plan and leaves ID_PRICE alone. An
        // item still in edit is thus posted by selectPlan() under its own plan, not under the one
        // that now has the old row number.
        m_planRow = -1;
        // Falls back to the first plan when the former one is gone, and to no selection when the
        // list is empty.
        selectPlan(row >= 0 ? row : (m_price->rowCount() > 0 ? 0 : -1));
        selectCurrency(m_currency->rowCount() > 0 ? 0 : -1);
        // Opened after refreshPlanChoices(), so that directions with new plans find their names
        // among the choices.
        m_tariff->open();
        return;
    }
    case SettingsPage::AccountCode:
        m_accountCode->open();
        return;
    default:
        return;
    }
}

// post() stands before && so that a refused row in one table does not keep the later tables from
// being posted. Plans come before their items and currencies before their rates, so the row
// referred to is stored first.
bool SettingsData::postAll() {
    bool ok = true;
    for (EditableTableModel* model : {m_co, m_ext, m_tariff, m_price, m_priceItem, m_currency, m_rate,
                                      m_accountCode, m_events, m_holiday})
        ok = model->post() && ok;
    return ok;
}

// The result tells only whether the posts succeeded. The lookups are reopened even after a
// refusal, since other tables may have been stored.
bool SettingsData::closeAll() {
    const bool posted = postAll();
    // These lists belong to the data module and are separate from the models here, so they would
    // go on showing former lines, names and plans until they are opened again.
    m_dataModule.guarded([this] {
        for (LookupModel* lookup :
             {&m_dataModule.qryTariffPrice(), &m_dataModule.qryCO(), &m_dataModule.qryCO_Name(),
              &m_dataModule.qryCO_Operator(), &m_dataModule.qryEXT(), &m_dataModule.qryEXT_Name(),
              &m_dataModule.qryEXT_Department(), &m_dataModule.qryCurrency(), &m_dataModule.qryAccountCode()})
            lookup->open(m_dataModule.trRead());
    });
    return posted;
}

} // namespace ats::client
