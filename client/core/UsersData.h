#pragma once

#include "client/core/EditableTableModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace ats::client {

class DataModule;

// One line of the rights list: a Security row of kind 2 of the selected user.
struct RightLine {
    qlonglong idSecurity = 0;
    QString description;
    bool granted = false;
};

// The labels of USERS.GROUP_USER: 0 "Администратор", 1 "Руководитель", 2 "Служащий".
std::vector<Choice> userGroupChoices();

// The data of the access-rights editor, window-free: the users (their rows can be changed and
// deleted, a password only ever kept as its salted hash), the rights of the selected user, written
// at once, and its last logins. Every command checks that the logged-in user is an administrator;
// nobody can delete their own row or leave the office without an administrator.
class UsersData final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsersData)

public:
    explicit UsersData(DataModule& dataModule, QObject* parent = nullptr);
    ~UsersData() override;

    DataModule& dataModule() noexcept { return m_dataModule; }
    // The logged-in user belongs to group 0. Without it nothing can be read or changed.
    bool allowed() const;

    EditableTableModel& users() noexcept { return *m_users; }
    EditableTableModel& history() noexcept { return *m_history; }
    const std::vector<RightLine>& rights() const noexcept { return m_rights; }

    // Reads the users and selects the logged-in one. False (with a message) without the right or
    // when the users could not be read.
    bool open();
    // The row of the logged-in user, or -1.
    int loggedInRow() const;
    int selectedRow() const noexcept { return m_selected; }
    // Another user row became current: its rights and last logins are read again.
    void selectUser(int row);

    // Ticks or clears a right of the selected user; written and committed at once.
    bool setRight(int line, bool granted);

    // "Добавить пользователя на основе текущего...": a user named by the first 10 characters of the
    // typed name on the basis of the user of baseRow. Returns the new user's row, or -1; when the
    // name is taken the beep sounds twice and the error names the whole typed name.
    int addUser(int baseRow, const QString& typedName);
    // "Удалить пользователя...": refuses the logged-in user's own row and the last administrator,
    // otherwise asks "Вы уверены ?" and deletes the row.
    bool deleteUser(int row);

    // Posts a pending edit (false when refused: it stays in edit), stops following the rows and
    // reads the client's shared users list again.
    bool close();

    // Sounds the warning beep (the window sets it; tests count it).
    std::function<void()> beep;

signals:
    // The rights list was read again.
    void rightsReloaded();

private:
    bool requireAdministrator() const;
    int administratorsBesides(int row) const;
    void loadRights(const QVariant& userId);

    DataModule& m_dataModule;
    EditableTableModel* m_users;
    EditableTableModel* m_history;
    std::vector<RightLine> m_rights;
    int m_selected = -1;
    bool m_following = false;
};

} // namespace ats::client
