#pragma once

#include "client/core/UsersData.h"
#include "shared/widgets/Translator.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QListWidget;
class QSplitter;

namespace ats::client {

class EditableGrid;

// "Редактирование прав доступа": the users, the rights of the selected user and the user's last
// logins side by side. Administrators only (the data checks it for every command).
class TfUsers final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfUsers)

public:
    explicit TfUsers(DataModule& dataModule, QWidget* parent = nullptr);
    ~TfUsers() override;

    // Reads the users and selects the logged-in one; false without the right (it was told).
    bool load();

    UsersData& data() noexcept { return m_data; }
    EditableGrid& usersGrid() const { return *m_grUsers; }
    EditableGrid& historyGrid() const { return *m_grHistory; }
    QListWidget& rightsList() const { return *m_clbRights; }
    QAction* addUserAction() const { return m_miAddUser; }
    QAction* deleteUserAction() const { return m_miDeleteUser; }

    // The name asked for a new user: nullopt when cancelled. Tests put a script in its place.
    std::function<std::optional<QString>(const QString& title, const QString& prompt,
                                         const QString& proposed)>
        askName;

protected:
    void done(int result) override;

private:
    void fillRights();
    void miAddUserClick();
    void miDeleteUserClick();

    DataModule& m_dataModule;
    UsersData m_data;
    lang::Translator m_translator;
    EditableGrid* m_grUsers = nullptr;
    EditableGrid* m_grHistory = nullptr;
    QListWidget* m_clbRights = nullptr;
    QSplitter* m_splitter = nullptr;
    QAction* m_miAddUser = nullptr;
    QAction* m_miDeleteUser = nullptr;
    bool m_filling = false;
};

} // namespace ats::client
