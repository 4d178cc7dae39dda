/*
 * Works the user and rights editor through its real widgets. Each test puts user rows into the
 * database, logs in through the start-up and then calls load(), in that order, since the window
 * works for the logged-in user. Edits go in through the grid, the rights list and the menu
 * actions, and the results are checked on screen and in the database.
 */
#include "client/windows/TfUsers.h"
#include "client/core/ClientStartup.h"
#include "client/windows/EditableGrid.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/Codepage.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/client/WidgetTestSupport.h"

#include <QAction>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace ats;

class TfUsersTest : public testing::Test, public test::ClientFixture {
protected:
    void SetUp() override { test::ensureWidgetsApplication(); }

    // Logs in through the start-up, as the program does, and opens the editor.
    std::unique_ptr<client::TfUsers> open(const char* user, int group) {
        // The stored hash is made from "PW" while the command line below gives "pw", so the login
        // must accept the other letter case for the start-up to proceed.
        m_me = addUser(user, auth::hashPassword("PW"), group);
        const client::StartupResult started =
            client::ClientStartup(dataModule({QStringLiteral("/LOGIN_USER=") + QString::fromUtf8(user),
                                              QStringLiteral("/LOGIN_PASS=pw")}),
                                  prompt, remembered)
                .run();
        EXPECT_TRUE(started.proceed);
        return std::make_unique<client::TfUsers>(dataModule());
    }
    int m_me = 0;
};

TEST_F(TfUsersTest, EditsUsersAndRightsThroughItsWidgets) {
    installLanguageFiles();
    const int clerk = addUser("clerk", std::nullopt, client::GroupStaff);
    // Б goes in before А, so the order checked below shows sorting by description and not by
    // insertion. "00" is a right not granted, "01" a granted one.
    for (const auto& [description, parametr] : {std::pair{"Б", "00"}, std::pair{"А", "01"}})
        database().exec("insert into security (id_user, description, key_str, parametr, kind, key_num) "
                        "values (?, ?, ?, ?, 2, 1)",
                        clerk, cnst::utf8ToCp1251(description), std::string(description) + "key",
                        std::string(parametr));
    database().commit();
    std::unique_ptr<client::TfUsers> window = open("boss", client::GroupAdministrators);
    ASSERT_TRUE(window->load());
    window->show();

    client::EditableGrid& grid = window->usersGrid();
    client::EditableTableModel& users = grid.tableModel();
    // The editor opens on the logged-in user, although the clerk was inserted earlier.
    EXPECT_EQ(users.value(grid.currentRow(), "ID_USER").toInt(), m_me);
    const int passColumn = users.fieldIndex("PASS");
    EXPECT_EQ(users.index(grid.currentRow(), passColumn).data().toString(), QStringLiteral("**************"));

    // Moving to the clerk shows the clerk's rights; ticking one writes it at once.
    grid.moveToRow(users.locate("ID_USER", QVariant::fromValue(qlonglong{clerk})));
    QListWidget& rights = window->rightsList();
    ASSERT_EQ(rights.count(), 2);
    EXPECT_EQ(rights.item(0)->text(), QStringLiteral("А"));
    EXPECT_EQ(rights.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(rights.item(1)->checkState(), Qt::Unchecked);
    rights.item(1)->setCheckState(Qt::Checked);
    // А was "01" from the start, so the count reaches 2 only if the tick on Б was written.
    EXPECT_EQ(database().count("select count(*) from security where id_user = ? and parametr = '01'", clerk),
              2);

    // The context menu adds a user on the basis of the clerk with the name asked for.
    std::vector<QString> asked;
    // Answers in place of a name dialog. asked is captured by reference, so it must still exist
    // when the action is triggered.
    window->askName = [&](const QString& title, const QString& prompt, const QString& proposed) {
        asked = {title, prompt, proposed};
        return std::optional<QString>(QStringLiteral("Кассир"));
    };
    window->addUserAction()->trigger();
    EXPECT_EQ(asked, (std::vector<QString>{QStringLiteral("Добавление пользователя на основе текущего"),
                                           QStringLiteral("Введите имя:"), QStringLiteral("Новый")}));
    ASSERT_GE(grid.currentRow(), 0);
    EXPECT_EQ(users.value(grid.currentRow(), "NAME").toString(), QStringLiteral("Кассир"));
    EXPECT_EQ(rights.count(), 2);
    // Б is ticked for the new user because the clerk's own Б was ticked a moment ago: the copy
    // takes the current state.
    EXPECT_EQ(rights.item(1)->checkState(), Qt::Checked);

    // And deletes it after the question.
    ui.confirmAnswer = true;
    // Acts on the current row, which is still the user just added.
    window->deleteUserAction()->trigger();
    EXPECT_EQ(database().count("select count(*) from users where name = ?", cnst::utf8ToCp1251("Кассир")), 0);
    window->reject();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TfUsersTest, RefusesAUserWhoIsNoAdministrator) {
    std::unique_ptr<client::TfUsers> window = open("clerk", client::GroupStaff);
    EXPECT_FALSE(window->load());
    EXPECT_EQ(window->usersGrid().tableModel().rowCount(), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
}

} // namespace
