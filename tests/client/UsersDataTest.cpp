/*
 * Checks the rules of the user and rights editor without a window: who may use it, what is written
 * at once and what waits for post(), and which changes are refused. A test calls the fixture's
 * open() to get a session and a data object, inserts its rows, and only then calls the data
 * object's own open() to read them. Results are compared with the database directly, so a value
 * that changed only in memory does not pass.
 */
#include "client/core/UsersData.h"
#include "client/core/DataModule.h"
#include "client/core/LoginService.h"
#include "shared/auth/PasswordHash.h"
#include "shared/cnst/Codepage.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/support/QtWait.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace ats;

// The access-rights editor's data over a fresh database, logged in as a user of the given group.
class UsersDataTest : public testing::Test, public test::ClientFixture {
protected:
    void SetUp() override {
        test::prepareClientTestEnvironment();
        test::ensureQtApplication();
    }

    // Builds the session by hand instead of logging in: the user row comes first because its id
    // goes into the current user, and the data object is created last, over the finished session.
    // Nothing is read yet, so a test can still add rows before data.open(). The reference is valid
    // until TearDown.
    client::UsersData& open(int group = client::GroupAdministrators) {
        client::DataModule& module = connected();
        module.openLookups();
        m_me = addUser("boss", auth::hashPassword("pw"), group);
        // Only the id, name and group are set. The rights keep their initial state, which a later
        // test relies on when it expects a mask of 0.
        client::CurrentUser user;
        user.userId = m_me;
        user.userName = QStringLiteral("boss");
        user.group = group;
        module.setCurrentUser(user);
        m_data = std::make_unique<client::UsersData>(module);
        // Counts the beeps instead of sounding them, so a test can check how many a refusal gives.
        m_data->beep = [this] { ++m_beeps; };
        return *m_data;
    }
    // Finds the row by id each time it is needed, because a row number may no longer fit after a
    // user is added, deleted or re-read.
    int rowOf(int userId) const {
        return m_data->users().locate("ID_USER", QVariant::fromValue(qlonglong{userId}));
    }
    // Reads the names from the table itself, in id order, so the newest user comes last. They are
    // turned from code page 1251 into UTF-8 to compare with the literals here.
    std::vector<std::string> namesInDatabase() {
        std::vector<std::string> names;
        for (const db::Row& row : database().rows("select name from users order by id_user"))
            names.push_back(cnst::cp1251ToUtf8(row.asString(0)));
        return names;
    }
    // Drops the data object while the module it was built on still exists.
    void TearDown() override { m_data.reset(); }

    std::unique_ptr<client::UsersData> m_data;
    int m_me = 0;
    int m_beeps = 0;
};

TEST_F(UsersDataTest, OpensOnTheLoggedInUserWithItsRightsByDescriptionAndLastLogins) {
    client::UsersData& data = open();
    // The row of kind 1 is granted and belongs to the same user, so only its kind can keep it out
    // of the list. Б is inserted before А to show that the list is sorted.
    for (const auto& [description, key, parametr, kind] :
         {std::tuple{"Б право", "b", "01", 2}, std::tuple{"А право", "a", "00", 2},
          std::tuple{"other kind", "c", "01", 1}})
        database().exec(
            "insert into security (id_user, description, key_str, parametr, kind, key_num) values "
            "(?, ?, ?, ?, ?, 1)",
            m_me, cnst::utf8ToCp1251(description), std::string(key), std::string(parametr), kind);
    // Twelve logins, on 1 to 12 January. The history keeps the last ten, newest first, so row 0 is
    // 1 + 11 = the 12th and the two oldest days drop out.
    for (int i = 0; i < 12; ++i)
        database().exec("insert into user_history (id_user, date_login) values (?, ?)", m_me,
                        db::Timestamp{{2026, 1, 1 + i}, {8, 0, 0, 0}});
    database().commit();

    ASSERT_TRUE(data.open());
    EXPECT_EQ(data.selectedRow(), rowOf(m_me));
    ASSERT_EQ(data.rights().size(), 2u);
    EXPECT_EQ(data.rights()[0].description, QStringLiteral("А право"));
    EXPECT_FALSE(data.rights()[0].granted);
    EXPECT_EQ(data.rights()[1].description, QStringLiteral("Б право"));
    EXPECT_TRUE(data.rights()[1].granted);
    ASSERT_EQ(data.history().rowCount(), 10);
    EXPECT_EQ(data.history().value(0, "DATE_LOGIN").toDateTime().date(), QDate(2026, 1, 12));

    // A user without rights rows of kind 2 shows an empty list.
    const int bare = addUser("bare", std::nullopt, client::GroupStaff);
    addRight(bare, 1, 1, "01");
    // The user list was read before this user existed, so it is read again; otherwise rowOf would
    // have no row to find.
    data.users().open();
    data.selectUser(rowOf(bare));
    // The two rights shown for the previous user must be gone, not left standing.
    EXPECT_TRUE(data.rights().empty());
    EXPECT_EQ(data.history().rowCount(), 0);
}

TEST_F(UsersDataTest, OnlyAdministratorsMayOpenOrChangeAnything) {
    client::UsersData& data = open(client::GroupStaff);
    EXPECT_FALSE(data.open());
    EXPECT_EQ(data.users().rowCount(), 0);
    // Each change is refused by itself, even when the caller ignores that open() failed.
    EXPECT_EQ(data.addUser(0, QStringLiteral("x")), -1);
    EXPECT_FALSE(data.deleteUser(0));
    EXPECT_FALSE(data.setRight(0, true));
    // A fresh database already holds "admin", so these two names mean that "x" was not added and
    // row 0 was not deleted.
    EXPECT_EQ(namesInDatabase(), (std::vector<std::string>{"admin", "boss"}));
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_TRUE(ui.boxes.front().text.contains(QStringLiteral("администраторам")));
}

TEST_F(UsersDataTest, TickingARightOfAnotherUserWritesItAtOnceButNotIntoTheSession) {
    client::UsersData& data = open();
    const int clerk = addUser("clerk", auth::hashPassword("c"), client::GroupStaff);
    addRight(clerk, 2, 3, "00");
    ASSERT_TRUE(data.open());
    data.selectUser(rowOf(clerk));
    ASSERT_EQ(data.rights().size(), 1u);
    ASSERT_TRUE(data.setRight(0, true));
    EXPECT_EQ(database().row("select parametr from security where id_user = ?", clerk).asString(0), "01");
    ASSERT_TRUE(data.setRight(0, false));
    EXPECT_EQ(database().row("select parametr from security where id_user = ?", clerk).asString(0), "00");
    // Ticked once more so that the login below finds the right granted.
    ASSERT_TRUE(data.setRight(0, true));
    // The logged-in user's own mask is what the login read; the clerk gets the right at the next login.
    EXPECT_EQ(dataModule().currentUser()->rights.mask(), 0);
    client::LoginService login(dataModule());
    // A successful check also makes the clerk the current user, with rights read afresh from the
    // table. Key number 3 set to "01" above then shows as EditTariff.
    ASSERT_EQ(login.checkUser(QStringLiteral("clerk"), QStringLiteral("c")), client::LoginCheck::Allowed);
    EXPECT_TRUE(dataModule().currentUser()->rights.has(client::UserRights::EditTariff));
}

TEST_F(UsersDataTest, AddingCopiesGroupAndRightsCutsTheNameAndRefusesATakenOne) {
    client::UsersData& data = open();
    addRight(m_me, 2, 1, "01");
    ASSERT_TRUE(data.open());
    // The first argument is the row of the user to copy from; the result is the row of the new
    // user, or -1 on refusal.
    const int row = data.addUser(rowOf(m_me), QStringLiteral("Новый"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(data.selectedRow(), row);
    EXPECT_EQ(data.users().value(row, "NAME").toString(), QStringLiteral("Новый"));
    EXPECT_EQ(data.users().value(row, "GROUP_USER").toInt(), client::GroupAdministrators);
    ASSERT_EQ(data.rights().size(), 1u);
    EXPECT_TRUE(data.rights()[0].granted);
    EXPECT_EQ(m_beeps, 0);

    // The same name again: two beeps, the error with the typed name, the list where it was re-read.
    const int count = data.users().rowCount();
    EXPECT_EQ(data.addUser(rowOf(m_me), QStringLiteral("Новый")), -1);
    EXPECT_EQ(m_beeps, 2);
    EXPECT_TRUE(
        ui.showed(QStringLiteral("Ошибка записи, возможно пользователь с именем \"Новый\" уже существует!")));
    // The same count as before shows that the refused row does not stay in the list.
    EXPECT_EQ(data.users().rowCount(), count);

    // A longer name is stored cut to 10; a refusal names the whole typed name.
    ASSERT_GE(data.addUser(rowOf(m_me), QStringLiteral("Бухгалтерия-2")), 0);
    // The first ten letters of the typed name; "я-2" is cut off.
    EXPECT_EQ(namesInDatabase().back(), "Бухгалтери");
    // Cut to ten letters this is "бухгалтери", which differs from the stored name only in the case
    // of its first letter, and that counts as taken.
    EXPECT_EQ(data.addUser(rowOf(m_me), QStringLiteral("бухгалтериЯ-3")), -1);
    EXPECT_TRUE(ui.showed(
        QStringLiteral("Ошибка записи, возможно пользователь с именем \"бухгалтериЯ-3\" уже существует!")));
}

TEST_F(UsersDataTest, PasswordIsShownAsAsterisksAndStoredOnlyAsItsHash) {
    client::UsersData& data = open();
    const int clerk = addUser("clerk", std::nullopt, client::GroupStaff);
    ASSERT_TRUE(data.open());
    client::EditableTableModel& users = data.users();
    const int row = rowOf(clerk);
    const QModelIndex pass = users.index(row, users.fieldIndex("PASS"));
    // This user was added without a password, yet the asterisks are the same, so the column does
    // not tell whether one is set.
    EXPECT_EQ(users.data(pass).toString(), QStringLiteral("**************"));
    ASSERT_TRUE(users.setData(pass, QStringLiteral("Secret 1")));
    EXPECT_EQ(users.data(pass).toString(), QStringLiteral("**************"));
    // The editor starts empty, so neither the hash nor the typed text can be read back from the
    // cell.
    EXPECT_TRUE(users.data(pass, Qt::EditRole).toString().isEmpty());
    ASSERT_TRUE(users.post());
    const std::string stored = database().row("select pass from users where id_user = ?", clerk).asString(0);
    EXPECT_TRUE(auth::isPasswordHash(stored));
    bool upgrade = false;
    EXPECT_TRUE(auth::verifyPassword(stored, "Secret 1", upgrade));

    // Changing another column keeps the stored hash; an empty password typed changes nothing.
    ASSERT_TRUE(users.setData(pass, QString()));
    ASSERT_TRUE(users.setValue(row, "OPEN_LOGGER", qlonglong{1}));
    ASSERT_TRUE(users.post());
    EXPECT_EQ(database().row("select pass, open_logger from users where id_user = ?", clerk).asString(0),
              stored);
    client::LoginService login(dataModule());
    // The name matches in another letter case; the password is given as it was typed.
    EXPECT_EQ(login.checkUser(QStringLiteral("CLERK"), QStringLiteral("Secret 1")),
              client::LoginCheck::Allowed);
}

TEST_F(UsersDataTest, NobodyDeletesThemselvesOrTheLastAdministrator) {
    client::UsersData& data = open();
    const int clerk = addUser("clerk", std::nullopt, client::GroupStaff);
    ASSERT_TRUE(data.open());
    ui.confirmAnswer = true;

    // The answer to the question is already yes, so the refusal comes from the rule and not from
    // the question.
    EXPECT_FALSE(data.deleteUser(rowOf(m_me)));
    EXPECT_TRUE(ui.showed(QStringLiteral("Нельзя удалить пользователя, под именем которого вы работаете!")));

    // "admin" is an administrator besides me: it may go; then I am the last one.
    ASSERT_TRUE(data.deleteUser(rowOf(1)));
    EXPECT_EQ(ui.questions.back(), QStringLiteral("Вы уверены ?"));
    EXPECT_EQ(namesInDatabase(), (std::vector<std::string>{"boss", "clerk"}));

    // The last administrator can neither be moved out of the group...
    ASSERT_TRUE(data.users().setValue(rowOf(m_me), "GROUP_USER", qlonglong{1}));
    EXPECT_FALSE(data.users().post());
    EXPECT_TRUE(
        ui.showed(QStringLiteral("Последний администратор должен остаться в группе \"Администратор\"!")));
    // The refused edit is still pending after post() fails; it is dropped here so that it does not
    // mix with the next one.
    data.users().cancel();
    // The query selects the group itself, so 0 is the administrators' group number and not a count
    // of rows.
    EXPECT_EQ(database().count("select group_user from users where id_user = ?", m_me), 0);

    // ... nor deleted (here through a second administrator's session on the same rows).
    ASSERT_TRUE(data.users().setValue(rowOf(clerk), "GROUP_USER", qlonglong{0}));
    ASSERT_TRUE(data.users().post());
    // The clerk may leave the group again because "boss" is still in it.
    ASSERT_TRUE(data.users().setValue(rowOf(clerk), "GROUP_USER", qlonglong{2}));
    ASSERT_TRUE(data.users().post());
    // Only the id changes in the copied session, so it keeps the administrators' group while its
    // row is now in group 2. Deleting "boss" is then no longer deleting oneself, and the rule
    // about the last administrator is reached.
    dataModule().setCurrentUser([&] {
        client::CurrentUser other = *dataModule().currentUser();
        other.userId = clerk;
        return other;
    }());
    EXPECT_FALSE(data.deleteUser(rowOf(m_me)));
    EXPECT_TRUE(ui.showed(QStringLiteral("Нельзя удалить последнего администратора!")));

    // "No" to the question keeps the row.
    ui.confirmAnswer = false;
    // Back to "boss", so that deleting the clerk breaks no rule and only the answer "no" can stop
    // it.
    dataModule().setCurrentUser([&] {
        client::CurrentUser me = *dataModule().currentUser();
        me.userId = m_me;
        return me;
    }());
    EXPECT_FALSE(data.deleteUser(rowOf(clerk)));
    EXPECT_EQ(namesInDatabase().size(), 2u);
}

} // namespace
