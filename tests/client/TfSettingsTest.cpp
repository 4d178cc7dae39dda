/*
 * Runs the settings window and the import and export of its reference registers against a test
 * database. A test logs a user in with chosen rights, opens TfSettings on a page and acts through
 * navigators and menu actions; the outcome is read from the grids, the database, the written files
 * and the recorded boxes and questions. ReferenceCommands asks for files and columns through
 * replaceable callbacks, which the tests set before they trigger an item. Imports go on after the
 * trigger returns and end with importFinished, so the tests turn the event loop until that signal
 * has come.
 */
#include "client/windows/TfSettings.h"
#include "client/core/ClientStartup.h"
#include "client/core/WorkbookReader.h"
#include "client/windows/DbNavigator.h"
#include "client/windows/EditableGrid.h"
#include "client/windows/ReferenceCommands.h"
#include "client/windows/TfImportTariff.h"
#include "shared/auth/PasswordHash.h"
#include "shared/lang/LanguageFile.h"
#include "shared/widgets/Translator.h"
#include "tests/client/ClientTestSupport.h"
#include "tests/client/WidgetTestSupport.h"
#include "tests/support/QtWait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using namespace ats;
using client::SettingsPage;

using test::ensureWidgetsApplication;

class TfSettingsTest : public testing::Test, public test::ClientFixture {
protected:
    void SetUp() override { ensureWidgetsApplication(); }

    // Adds the user, logs in and shows the window. It creates "clerk" itself, so a test calls it
    // once, after committing its own rows. Without `page` the window picks the page: Currency for
    // group 2 without rights, CO for group 0 with right 1. `key` names the row to stand on.
    client::TfSettings& open(int group, std::vector<int> keyNums,
                             std::optional<SettingsPage> page = std::nullopt, const QVariant& key = {}) {
        const int id = addUser("clerk", auth::hashPassword("PW"), group);
        for (int keyNum : keyNums)
            addRight(id, 2, keyNum, "01");
        const client::StartupResult started =
            client::ClientStartup(
                dataModule({QStringLiteral("/LOGIN_USER=clerk"), QStringLiteral("/LOGIN_PASS=pw")}), prompt,
                remembered)
                .run();
        // A function that returns a reference cannot use ASSERT, so a refused login is only
        // recorded here.
        EXPECT_TRUE(started.proceed);
        m_window = std::make_unique<client::TfSettings>(dataModule());
        m_window->openOn(page, key);
        m_window->show();
        return *m_window;
    }
    // Looks the grid up by object name; a wrong name is reported with that name.
    client::EditableGrid& grid(const char* name) {
        client::EditableGrid* found = m_window->grid(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // Finds the tab by its settingsPage property, so the order of the tabs does not matter. The
    // closing check fails if the page could not be reached; ASSERT leaves only this helper, and
    // the calling test goes on.
    void showPage(SettingsPage page) {
        auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("pcSettings"));
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->property("settingsPage").toInt() == static_cast<int>(page))
                tabs->setCurrentIndex(i);
        ASSERT_EQ(m_window->activePage(), page);
    }
    // Types the values into a new row through the navigator, as a user would, and posts it.
    void enterRow(client::DbNavigator& navigator, client::EditableGrid& grid,
                  const std::vector<std::pair<const char*, QVariant>>& values) {
        // The navigator works on whichever grid it is bound to, so the right page must be shown
        // first; otherwise the values would go into another register.
        ASSERT_EQ(navigator.grid(), &grid);
        navigator.action(client::DbNavigator::Insert)->trigger();
        // Insert is expected to make the new row current. With no current row the value would be
        // negative and the helper stops.
        const int row = grid.currentRow();
        ASSERT_GE(row, 0);
        client::EditableTableModel& model = grid.tableModel();
        // Columns are found by field name, so the values can come in any order and do not depend
        // on the grid's layout.
        for (const auto& [field, value] : values)
            ASSERT_TRUE(model.setData(model.index(row, model.fieldIndex(field)), value)) << field;
        ASSERT_TRUE(navigator.action(client::DbNavigator::Post)->isEnabled());
        navigator.action(client::DbNavigator::Post)->trigger();
        // A refused post leaves the model in editing, and the last box then tells the reason.
        EXPECT_FALSE(model.isEditing()) << (ui.boxes.empty() ? "" : ui.boxes.back().text.toStdString());
    }

    // The window goes first, as it was built on the fixture's data module.
    void TearDown() override { m_window.reset(); }
    std::unique_ptr<client::TfSettings> m_window;
};

// Group 2 without any right: the CO page is hidden, while Currency and Events remain. The window
// then opens on Currency, and its navigator is bound to that page's grid.
TEST_F(TfSettingsTest, TabsFollowTheRights) {
    client::TfSettings& window = open(2, {});
    EXPECT_FALSE(window.pageVisible(SettingsPage::CO));
    EXPECT_TRUE(window.pageVisible(SettingsPage::Currency));
    EXPECT_TRUE(window.pageVisible(SettingsPage::Events));
    EXPECT_EQ(window.activePage(), SettingsPage::Currency);
    EXPECT_EQ(window.navigator().grid(), &grid("grCurrency"));
    // Watched numbers without their right: the grid is read-only.
    EXPECT_TRUE(grid("grEvents").tableModel().isReadOnly());
}

// Looks up a key such as "grCO.Columns." plus the column's header key in section TfSettings for
// each column that is shown. Hidden columns need no entry.
TEST_F(TfSettingsTest, EveryShownGridColumnIsInTheEnglishFile) {
    open(0, {});
    const lang::LanguageFile english =
        lang::LanguageFile::load(std::filesystem::path(ATS_CLIENT_LANGUAGE_DIR) / "English.lng");
    const QList<client::EditableGrid*> grids = m_window->findChildren<client::EditableGrid*>();
    // Without this check the loop would pass unnoticed if no grid were found.
    EXPECT_FALSE(grids.isEmpty());
    for (const client::EditableGrid* shown : grids) {
        const QAbstractItemModel* model = shown->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            if (shown->isColumnHidden(column))
                continue;
            const QString key = shown->objectName() + QStringLiteral(".Columns.") +
                                model->headerData(column, Qt::Horizontal, lang::HeaderKeyRole).toString();
            EXPECT_TRUE(english.value("TfSettings", key.toStdString()).has_value()) << key.toStdString();
        }
    }
}

// Enters a line, an extension, a plan, its price and a direction by hand, then checks that a call
// made afterwards is priced from them. The order follows the references: the price item needs a
// plan, and the direction needs the plan's id. The currency is inserted directly, so that its id
// is known to be 1.
TEST_F(TfSettingsTest, EnteredReferenceDataPricesTheCall) {
    database().exec("insert into currency (id_currency, name) values (1, 'RUB')");
    database().commit();
    client::TfSettings& window = open(0, {1, 2, 3, 4, 5, 6, 8});
    client::DbNavigator& navigator = window.navigator();
    EXPECT_EQ(window.activePage(), SettingsPage::CO);

    enterRow(navigator, grid("grCO"), {{"CO", QStringLiteral("01")}, {"NAME", QStringLiteral("Городская")}});
    showPage(SettingsPage::EXT);
    enterRow(navigator, grid("grEXT"), {{"EXT", QStringLiteral("101")}, {"NAME", QStringLiteral("Иванов")}});
    showPage(SettingsPage::TariffPlan);
    enterRow(navigator, grid("grPrice"), {{"NAME", QStringLiteral("Город")}});
    // The price items have a navigator of their own; the window's main one stays with the grid of
    // plans.
    auto* items = window.findChild<client::DbNavigator*>(QStringLiteral("nvPriceItem"));
    ASSERT_NE(items, nullptr);
    // No plan is named among the values, so the window has to attach the item to the current plan.
    // Days 1 to 7 from 00:00:00 leave no weekday or hour out, and "2,5" is typed with a decimal
    // comma.
    enterRow(*items, grid("grPriceItem"),
             {{"DAY_BEGIN", 1},
              {"DAY_END", 7},
              {"TIME_BEGIN", QStringLiteral("00:00:00")},
              {"PRICE", QStringLiteral("2,5")},
              {"ID_CURRENCY", 1},
              {"TYPE_TARIFFICATION", 0}});
    showPage(SettingsPage::Tariff);
    // Read only after the plan was posted, when its row has an id. Row 0 is enough, as there is
    // just one plan.
    const QVariant plan = grid("grPrice").tableModel().value(0, "ID_PRICE");
    // Code 555 is the beginning of 5551234, the number dialled below, and that is how the call
    // finds this direction and its plan.
    enterRow(navigator, grid("grTariff"),
             {{"CODE", QStringLiteral("555")}, {"NAME", QStringLiteral("Москва")}, {"ID_PRICE", plan}});
    // gtest builds the message only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
    window.accept();

    database().exec(
        "execute procedure sp_insert_log (date '2024-02-01', time '10:00:00', '101', '01', '5551234', "
        "time '00:01:10', null, null, null, 0, 0, 1)");
    database().commit();
    const db::Row call = database().row(
        "select price_name, summa, username, coname from sp_select_log (date '2024-02-01', date "
        "'2024-02-01', "
        "time '00:00:00', time '23:59:59', '-1', '-1', '-1', '-1', '', -1, -1, -1, '-1', '-1')");
    // The database's text comes back in a one-byte encoding, not in the UTF-8 of this source, so
    // the names are compared as escaped bytes.
    EXPECT_EQ(call.asTrimmed(0), "\xc3\xee\xf0\xee\xe4"); // "Город"
    // Only proves that a price was found; the exact sum is left open.
    EXPECT_GT(call.asDouble(1), 0.0);
    EXPECT_EQ(call.asTrimmed(3), "\xc3\xee\xf0\xee\xe4\xf1\xea\xe0\xff");
}

// The wanted line is the middle one of three, so a window that simply stood on its first or last
// row would fail.
TEST_F(TfSettingsTest, OpensOnTheCallsRow) {
    database().exec("insert into co_line (co) values ('01')");
    database().exec("insert into co_line (co) values ('02')");
    database().exec("insert into co_line (co) values ('03')");
    database().commit();
    client::TfSettings& window = open(0, {1}, SettingsPage::CO, QStringLiteral("02"));
    EXPECT_EQ(window.activePage(), SettingsPage::CO);
    EXPECT_EQ(grid("grCO").tableModel().value(grid("grCO").currentRow(), "CO").toString(),
              QStringLiteral("02"));
    // The window's data object has to follow the grid's current row, not only the page.
    EXPECT_EQ(window.data().selectedCoLine(), grid("grCO").currentRow());
}

// Three selected rows must lead to one question for all of them, not to one for each row.
TEST_F(TfSettingsTest, SeveralSelectedDirectionsGoInOneConfirmation) {
    for (const char* code : {"1", "2", "3"})
        database().exec("insert into tariff (code, name) values (?, 'x')", std::string(code));
    database().commit();
    client::TfSettings& window = open(0, {3}, SettingsPage::Tariff);
    client::EditableGrid& directions = grid("grTariff");
    directions.selectAll();
    // Set before the deletion is triggered, because the question is answered during that call.
    ui.confirmAnswer = true;
    window.navigator().action(client::DbNavigator::Delete)->trigger();
    ASSERT_EQ(ui.questions.size(), 1U);
    EXPECT_EQ(ui.questions[0], QStringLiteral("Удалить выделенные строки?"));
    // Counted in the database and not in the grid, so the rows must really be gone.
    EXPECT_EQ(database().count("select count(*) from tariff"), 0);
}

TEST_F(TfSettingsTest, DirectionsTravelThroughTextFilesFromTheContextMenu) {
    using namespace std::chrono_literals;
    database().exec("insert into tariff (code, name, mobil_phone) values ('375', 'Belarus', 0)");
    database().commit();
    client::TfSettings& window = open(0, {3, 4}, SettingsPage::Tariff);
    client::ReferenceCommands& commands = window.reference();
    const test::TempDir dir;
    const std::string path = dir.file("directions.txt");
    std::vector<bool> asked;
    // Takes the place of the file dialog and notes whether a file to save or to open was wanted.
    // Export and import get the same path.
    commands.askFile = [&](client::ReferenceRegister, bool save) {
        asked.push_back(save);
        return QString::fromStdString(path);
    };
    auto item = [&](const char* name) {
        QAction* action = window.findChild<QAction*>(QString::fromUtf8(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    };

    item("miExportTextTariff")->trigger();
    EXPECT_TRUE(ui.showed(QStringLiteral("Экспорт завершен !")));
    {
        // Opened as binary so that the line end is compared as written. The direction has no plan,
        // so the field after "Belarus" is empty, as are the two after the 0.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "375;Belarus;;0;;\r\n");
    }

    // A carrier's UTF-8 list: the question, the wait window, the grid read again.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "375;Беларусь;Мир;0;0;\r\n7;Россия;Мир;0;16711680;моб.\r\n";
    // The temporary stream above is closed at the end of its statement, so the whole file is
    // written before the import opens it.
    ui.confirmAnswer = true;
    bool imported = false;
    bool finished = false;
    QObject::connect(&commands, &client::ReferenceCommands::importFinished, [&](bool ok) {
        finished = true;
        imported = ok;
    });
    item("miImportTextTariff")->trigger();
    EXPECT_EQ(ui.questions.back(), QStringLiteral("Вы уверены ?"));
    // The import must still be running when trigger() returns; only then can the wait window be
    // seen.
    ASSERT_TRUE(commands.isImporting());
    ASSERT_NE(commands.waitWindow(), nullptr);
    EXPECT_TRUE(commands.waitWindow()->isVisible());
    ASSERT_TRUE(test::runEventsUntil([&] { return finished; }, 60s));
    EXPECT_TRUE(imported) << (ui.boxes.empty() ? "" : ui.boxes.back().text.toStdString());
    // One request to save from the export, then one to open from the import.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Импорт завершен !"));
    client::EditableTableModel& tariffs = grid("grTariff").tableModel();
    // Code 375 already existed, so the file changes one row and adds one: two rows, not three.
    ASSERT_EQ(tariffs.rowCount(), 2);
    EXPECT_EQ(tariffs.value(tariffs.locate("CODE", QStringLiteral("375")), "NAME").toString(),
              QStringLiteral("Беларусь"));
    // The new plan is among the directions' choices at once.
    EXPECT_EQ(grid("grPrice").tableModel().rowCount(), 1);

    // A bad file: the error names the line, nothing changes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "1;A;P;0;0\r\n2;B;P;x;0\r\n";
    // Must be reset, or the wait would end at once on the value left by the first import.
    // `imported` is still true from that import, so the check below needs a new signal that
    // carries false.
    finished = false;
    item("miImportTextTariff")->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return finished; }, 60s));
    EXPECT_FALSE(imported);
    EXPECT_TRUE(ui.boxes.back().text.contains(QStringLiteral("line 2")))
        << ui.boxes.back().text.toStdString();
    EXPECT_EQ(database().count("select count(*) from tariff"), 2);
}

// Even group 0 needs the right of the register itself. With right 3 alone, exporting lines and
// importing prices are both refused, with one box each, and the export leaves no file behind.
TEST_F(TfSettingsTest, TextCommandsCheckTheRegistersRight) {
    client::TfSettings& window = open(0, {3});
    const test::TempDir dir;
    EXPECT_FALSE(window.reference().exportTo(client::ReferenceRegister::CoLine,
                                             QString::fromStdString(dir.file("lines.txt"))));
    EXPECT_FALSE(window.reference().importFrom(client::ReferenceRegister::Price,
                                               QString::fromStdString(dir.file("prices.txt"))));
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("Редактирование CO линий")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("lines.txt")));
}

TEST_F(TfSettingsTest, DirectionsComeFromAWorkbookThroughTheColumnDialog) {
    using namespace std::chrono_literals;
    client::TfSettings& window = open(0, {3, 4}, SettingsPage::Tariff);
    client::ReferenceCommands& commands = window.reference();
    QString workbook = QStringLiteral(ATS_CLIENT_TEST_DATA_DIR "/directions.ods");
    // Captures `workbook` by reference, so assigning another path later makes the same menu item
    // read another file.
    commands.askWorkbook = [&] { return workbook; };
    QStringList offered;
    int asked = 0;
    // Takes the place of the column dialog: counts how often it is asked, keeps the offered
    // headers and assigns the first four columns in their order.
    commands.askColumns = [&](const QStringList& headers) {
        ++asked;
        offered = headers;
        return std::optional<client::TariffColumns>(client::TariffColumns{0, 1, 2, 3});
    };
    bool finished = false;
    bool imported = false;
    QObject::connect(&commands, &client::ReferenceCommands::importFinished, [&](bool ok) {
        finished = true;
        imported = ok;
    });
    ui.confirmAnswer = true;
    QAction* item = window.findChild<QAction*>(QStringLiteral("miImportSheetTariff"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return finished; }, 60s));
    EXPECT_TRUE(imported) << (ui.boxes.empty() ? "" : ui.boxes.back().text.toStdString());
    EXPECT_EQ(offered.size(), 4);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Импорт завершен !"));
    EXPECT_EQ(grid("grTariff").tableModel().rowCount(), 3);

    // A header row alone opens no dialog and imports nothing.
    const test::TempDir dir;
    finished = false;
    // Counted afresh, so that 0 at the end proves the column dialog was not opened for this file.
    asked = 0;
    workbook = QString::fromStdString(dir.file("header.xlsx"));
    {
        lxw_workbook* book = workbook_new(dir.file("header.xlsx").c_str());
        // A single cell in the first row is all the sheet gets, so there is a header and no data.
        worksheet_write_string(workbook_add_worksheet(book, nullptr), 0, 0, "Код", nullptr);
        // workbook_close is what writes the file, so it has to come before the import is
        // triggered.
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    item->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return finished; }, 60s));
    EXPECT_FALSE(imported);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Импорт завершен !")); // nothing new was shown

    // A file that is no workbook: a clear error, no dialog.
    finished = false;
    workbook = QString::fromStdString(dir.file("none.xlsx"));
    // The text begins with the signature of a ZIP file, the container of xlsx, so the first four
    // bytes alone do not show that it is no workbook.
    std::ofstream(workbook.toStdString(), std::ios::binary) << "PK\x03\x04 no zip";
    item->trigger();
    ASSERT_TRUE(test::runEventsUntil([&] { return finished; }, 60s));
    EXPECT_FALSE(imported);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ui.boxes.back().text.contains(QStringLiteral("Не могу прочитать книгу")));
}

// The lists stand for code, name, plan and an optional attribute. OK is enabled only while the
// first three have a choice, so clearing one of them disables it again.
TEST(TfImportTariffTest, OkNeedsTheThreeRequiredColumnsAndBackspaceClearsAList) {
    test::ensureWidgetsApplication();
    client::TfImportTariff dialog({QStringLiteral("Код"), QStringLiteral("Город"), QStringLiteral("План")});
    dialog.show();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.list(0)->setCurrentIndex(0);
    dialog.list(1)->setCurrentIndex(1);
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.list(2)->setCurrentIndex(2);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the event may live on the stack and its
    // effect can be checked at once.
    QApplication::sendEvent(dialog.list(1), &backspace);
    EXPECT_EQ(dialog.list(1)->currentIndex(), -1);
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.list(1)->setCurrentIndex(1);
    // Enter does not close it; a click on OK does.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return normally presses a QDialog's default button; here the dialog has to swallow it.
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_TRUE(dialog.isVisible());
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const client::TariffColumns columns = dialog.columns();
    EXPECT_EQ(columns.code, 0);
    EXPECT_EQ(columns.plan, 2);
    // The attribute list was never touched, and -1 stands for no column chosen.
    EXPECT_EQ(columns.attribute, -1);
}

// Exports the grid of directions and reads the workbook back. The cells must hold what the grid
// displays, not the stored keys.
TEST_F(TfSettingsTest, GridsGoToANewWorkbookAsTheyStand) {
    database().exec("insert into price (id_price, name) values (1, ?)", std::string("World"));
    database().exec("insert into tariff (code, name, id_price, mobil_phone, color_font) values "
                    "('375', 'Belarus', 1, 1, 255)");
    database().exec("insert into tariff (code, name, id_price, mobil_phone) values ('7', 'Russia', 1, 0)");
    database().commit();
    client::TfSettings& window = open(0, {3}, SettingsPage::Tariff);
    QString opened;
    // Catches the path instead of starting a program, and answers true as if the workbook had been
    // opened.
    window.reference().openWorkbook = [&](const QString& path) {
        opened = path;
        return true;
    };
    QAction* item = window.findChild<QAction*>(QStringLiteral("miExportSheetTariff"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_FALSE(opened.isEmpty()) << (ui.boxes.empty() ? "" : ui.boxes.back().text.toStdString());
    const client::WorkbookSheet sheet = client::readActiveSheet(opened);
    // The export chose the file's place by itself, so the test removes it as soon as it has been
    // read.
    QFile::remove(opened);
    // One header row and two directions.
    ASSERT_EQ(sheet.rows, 3);
    EXPECT_EQ(sheet.cell(0, 0), QStringLiteral("Номер"));
    EXPECT_EQ(sheet.cell(1, 0), QStringLiteral("375"));
    EXPECT_EQ(sheet.cell(1, 2), QStringLiteral("World")); // the plan's name, as the grid shows it
    EXPECT_EQ(sheet.cell(1, 3), QStringLiteral("1"));
    // Direction 375 has the font colour 255, but the cell carries this wording and not the number.
    EXPECT_EQ(sheet.cell(1, 4), QStringLiteral("Цвет шрифта"));
    EXPECT_EQ(sheet.cell(2, 0), QStringLiteral("7"));

    // Without the register's right nothing is written.
    EXPECT_TRUE(window.reference().exportGrid(grid("grTariff"), client::ReferenceRegister::CoLine).isEmpty());
    // The same grid went through under its own register. It is the register passed in, not the
    // grid, that decides which right is needed, and a refusal gives an empty path.
    EXPECT_TRUE(ui.boxes.back().text.contains(QStringLiteral("Редактирование CO линий")));
}

} // namespace
