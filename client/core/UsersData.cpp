/*
 * Keeps the users table, the rights of the selected user and that user's last logins in step for
 * the access-rights editor. Opening reads the users and selects the logged-in one; each selection
 * then loads rights and history for that row's id. Commands that change users or rights first
 * check for an administrator, and adding or deleting ends by selecting a row again, so the two
 * detail lists follow. Selections count only between a successful open and close, which the
 * following flag marks. Database work done here directly runs inside the data module's guarded
 * call, whose result tells whether it went through.
 */
#include "client/core/UsersData.h"

#include "client/core/DataModule.h"
#include "client/core/LookupModel.h"
#include "shared/cnst/AtsCnst.h"
#include "shared/cnst/Codepage.h"
#include "shared/cnst/Text.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

namespace ats::client {

namespace {

// Derives the written flag from readOnly, so a column that cannot be edited is also marked as not
// written.
FieldDef field(const char* name, const char* title, FieldKind kind, bool readOnly = false) {
    FieldDef def;
    def.name = name;
    def.title = QString::fromUtf8(title);
    def.kind = kind;
    def.readOnly = readOnly;
    def.written = !readOnly;
    return def;
}

} // namespace

std::vector<Choice> userGroupChoices() {
    return {{QVariant::fromValue(qlonglong{GroupAdministrators}), QStringLiteral("Администратор")},
            {QVariant::fromValue(qlonglong{GroupManagers}), QStringLiteral("Руководитель")},
            {QVariant::fromValue(qlonglong{GroupStaff}), QStringLiteral("Служащий")}};
}

UsersData::UsersData(DataModule& dataModule, QObject* parent) : QObject(parent), m_dataModule(dataModule) {
    FieldDef group = field("GROUP_USER", "Группа пользователя", FieldKind::Integer);
    group.choices = userGroupChoices();
    m_users = new EditableTableModel(
        m_dataModule,
        {"users",
         "select id_user, name, pass, group_user, date_begin_work, date_last_login, open_logger from users "
         "order by id_user",
         {"ID_USER"},
         {},
         TableDef::KeyFrom::Database,
         {}},
        {field("ID_USER", "Номер", FieldKind::Integer, true), field("NAME", "Имя", FieldKind::Text),
         field("PASS", "Пароль", FieldKind::Password), group,
         field("DATE_BEGIN_WORK", "Дата ввода", FieldKind::Timestamp, true),
         field("DATE_LAST_LOGIN", "Дата последнего логина", FieldKind::Timestamp, true),
         field("OPEN_LOGGER", "Доступ к логгеру", FieldKind::Flag)},
        this);
    // Nobody takes the last administrator's group away: the office would be locked out.
    m_users->canPost = [this](EditableTableModel& model, int row) {
        // The other rows are counted only when this row is not in the administrators' group.
        // Example: with one administrator, changing that row to group 1 finds 0 others and the
        // post is refused; with two, it finds 1 and goes through.
        const QVariant group = model.value(row, "GROUP_USER");
        if ((group.isValid() && group.toLongLong() == GroupAdministrators) || administratorsBesides(row) > 0)
            return true;
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 m_dataModule.message(msg::RSLastAdministratorStays));
        return false;
    };
    m_history = new EditableTableModel(
        m_dataModule,
        {"user_history",
         "select first 10 id_user_history, date_login from user_history where id_user = ? "
         "order by id_user_history desc",
         {"ID_USER_HISTORY"},
         {},
         TableDef::KeyFrom::Database,
         {}},
        {[] {
             // The key has to be among the columns because the table definition names it, but it
             // is hidden and so needs no title.
             FieldDef key = field("ID_USER_HISTORY", "", FieldKind::Integer, true);
             key.visible = false;
             return key;
         }(),
         field("DATE_LOGIN", "Дата последнего входа", FieldKind::Timestamp, true)},
        this);
    m_history->setReadOnly(true);
}

UsersData::~UsersData() = default;

// With nobody logged in the answer is false, the same as for a user of another group.
bool UsersData::allowed() const {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    return user && user->isAdministrator();
}

// Shows the refusal itself, so a caller only has to return.
bool UsersData::requireAdministrator() const {
    if (allowed())
        return true;
    m_dataModule.showMessage(
        errors::MessageKind::Error,
        m_dataModule.message(msg::RSAdministratorsOnly).arg(QStringLiteral("Редактирование прав доступа")));
    return false;
}

bool UsersData::open() {
    if (!requireAdministrator())
        return false;
    m_users->setReadOnly(false);
    if (!m_users->open())
        return false;
    // Has to be set before the selection, because selectUser does nothing while it is false.
    m_following = true;
    selectUser(loggedInRow());
    return true;
}

// Gives -1 when nobody is logged in; selectUser takes that as no selection.
int UsersData::loggedInRow() const {
    const std::optional<CurrentUser>& user = m_dataModule.currentUser();
    return user ? m_users->locate("ID_USER", QVariant::fromValue(qlonglong{user->userId})) : -1;
}

// Leaves the given row out, so the result tells how many administrators would remain if that row
// were deleted or lost its group.
int UsersData::administratorsBesides(int row) const {
    int count = 0;
    for (int other = 0; other < m_users->rowCount(); ++other) {
        if (other == row)
            continue;
        const QVariant group = m_users->value(other, "GROUP_USER");
        if (group.isValid() && group.toLongLong() == GroupAdministrators)
            ++count;
    }
    return count;
}

void UsersData::selectUser(int row) {
    if (!m_following)
        return;
    // A row outside the table becomes -1. The id is then invalid and the rights list is emptied,
    // so the rights of the user selected before do not stay on show.
    m_selected = row >= 0 && row < m_users->rowCount() ? row : -1;
    const QVariant id = m_selected >= 0 ? m_users->value(m_selected, "ID_USER") : QVariant();
    loadRights(id);
    m_history->setParams({id});
    m_history->open();
}

void UsersData::loadRights(const QVariant& userId) {
    std::vector<RightLine> lines;
    if (userId.isValid()) {
        m_dataModule.guarded([&] {
            db::Statement query(m_dataModule.trRead(),
                                "SELECT Id_Security,Description,Key_str,Parametr,Kind,Key_num "
                                "FROM Security WHERE Id_User=? and Kind>0 order by Description");
            query.bind(userId.toLongLong());
            db::ResultSet rows = query.open();
            while (rows.next()) {
                const db::Row& row = rows.row();
                // The query lets through each kind above 0; only the rights rows belong in the
                // list. An empty kind counts as 0 and is passed over as well.
                if (row.optInt64("Kind").value_or(0) != UserRights::kRightsKind)
                    continue;
                lines.push_back(
                    {row.asInt64("Id_Security"),
                     cnst::fromCp1251(cnst::trimmedRight(row.optString("Description").value_or(""))),
                     row.optString("Parametr").value_or("") == "01"});
            }
        });
    }
    // The new list is in place before the signal goes out, so a receiver that reads rights() gets
    // the new lines. The signal is also sent for an empty list.
    m_rights = std::move(lines);
    emit rightsReloaded();
}

bool UsersData::setRight(int line, bool granted) {
    if (!requireAdministrator() || line < 0 || line >= static_cast<int>(m_rights.size()))
        return false;
    // The line is an index into the list as last loaded; the row in the database is found by its
    // own id, not by position.
    RightLine& right = m_rights[static_cast<std::size_t>(line)];
    const bool written = m_dataModule.guarded([&] {
        db::TransactionGuard guard(m_dataModule.trUpdate());
        db::Statement update(m_dataModule.trUpdate(), "Update Security set Parametr=? where Id_Security=?");
        update.bind(granted ? "01" : "00", static_cast<long long>(right.idSecurity));
        update.execute();
        guard.commit();
    });
    // The tick in memory changes only after the commit went through, so after a failed write the
    // list still shows what the database holds.
    if (written)
        right.granted = granted;
    return written;
}

int UsersData::addUser(int baseRow, const QString& typedName) {
    // A pending edit is posted first, since the users are read again further down; if the post is
    // refused, no user is added.
    if (!requireAdministrator() || baseRow < 0 || baseRow >= m_users->rowCount() || !m_users->post())
        return -1;
    const QVariant baseId = m_users->value(baseRow, "ID_USER");
    // The cut counts characters and is made before the conversion; CP1251 takes one byte for each,
    // so the width also holds in bytes.
    const std::string name = cnst::toCp1251(typedName.left(static_cast<qsizetype>(cnst::kUserNameWidth)));
    qlonglong newId = 0;
    const bool ran = m_dataModule.guarded([&] {
        db::TransactionGuard guard(m_dataModule.trUpdate());
        db::Statement add(m_dataModule.trUpdate(), "execute procedure sp_Add_User(?, ?)");
        add.bind(baseId.toLongLong(), name);
        const db::Row result = add.executeReturning();
        newId = result.isNull(0) ? 0 : result.asInt64(0);
        guard.commit();
    });
    // An id of 0, or NULL, from the procedure means that no user was made. A call that failed
    // altogether does not come here, so it gets neither the beeps nor this message.
    if (ran && newId == 0) {
        for (int i = 0; i < 2; ++i)
            if (beep)
                beep();
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 m_dataModule.message(msg::RSErrorAddUser).arg(typedName));
    }
    // The list is read again whether or not the user was added, so rows have to be located afresh
    // from here on.
    m_users->open();
    const int row = newId > 0 ? m_users->locate("ID_USER", QVariant::fromValue(newId)) : -1;
    // Without a new row the selection goes back to the base row, held within the table: base row 4
    // in a table that now has 4 rows becomes row 3. The function still returns -1 then.
    selectUser(row >= 0 ? row : std::min(baseRow, m_users->rowCount() - 1));
    return row;
}

bool UsersData::deleteUser(int row) {
    if (!requireAdministrator() || row < 0 || row >= m_users->rowCount())
        return false;
    // This comes before the question, so the user is not asked to confirm a deletion that would be
    // refused.
    if (row == loggedInRow()) {
        m_dataModule.showMessage(errors::MessageKind::Error, m_dataModule.message(msg::RSCantDeleteYourself));
        return false;
    }
    const QVariant group = m_users->value(row, "GROUP_USER");
    if (group.isValid() && group.toLongLong() == GroupAdministrators && administratorsBesides(row) == 0) {
        m_dataModule.showMessage(errors::MessageKind::Error,
                                 m_dataModule.message(msg::RSCantDeleteLastAdministrator));
        return false;
    }
    if (!m_dataModule.confirm())
        return false;
    if (!m_users->remove({row}))
        return false;
    // The row after the deleted one has moved up to its index. Deleting row 4 of 5 leaves 4 rows,
    // so row 3 is selected; an empty table gives -1.
    selectUser(std::min(row, m_users->rowCount() - 1));
    return true;
}

bool UsersData::close() {
    // A refused post leaves everything open, so the typed values are not lost.
    if (m_users->isOpen() && !m_users->post())
        return false;
    // Cleared before the models close, so a row change reported while they empty does not load
    // rights or history.
    m_following = false;
    m_users->close();
    m_history->close();
    m_rights.clear();
    // A failure to read the shared list does not stop the closing: the result of the guarded call
    // is not looked at.
    m_dataModule.guarded([this] { m_dataModule.qryUsers().open(m_dataModule.trRead()); });
    return true;
}

} // namespace ats::client
