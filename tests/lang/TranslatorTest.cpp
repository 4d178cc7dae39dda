/*
 * Builds a real Qt widget tree with known texts, runs a Translator over it with language text
 * parsed from memory, and reads the widgets back. The helpers return a fresh Translator for each
 * language, mostly a temporary that dies right after translate(), so switching works only if the
 * built-in texts outlive the object that replaced them. Two checkers hold the full expected state,
 * one built-in and one Russian, so a test can go back and forth between them. The last tests cover
 * lookups without a widget and the header titles of a table model.
 */
#include "shared/widgets/Translator.h"
#include "tests/support/WidgetsApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

using ats::lang::LanguageFile;
using ats::lang::Translator;

// Decodes UTF-8 explicitly, so the Cyrillic expectations compare as characters and not as bytes.
QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A small window with every kind of text the translator handles, all with their built-in texts.
struct TestWindow {
    QMainWindow window;
    QMenu* miFile = nullptr;
    QAction* miOpen = nullptr;
    // Has no object name, so no key can address it and its text must survive each language.
    QAction* unnamed = nullptr;
    QPushButton* btOk = nullptr;
    QLabel* lbName = nullptr;
    QComboBox* cbKind = nullptr;
    QListWidget* lbxDays = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* tsFirst = nullptr;
    QDialog* dialog = nullptr;
    // Child of the dialog, not of the main window's central widget, so its key belongs under
    // [TfChild].
    QPushButton* btClose = nullptr;

    // The widgets end up owned by window through their parents, so the raw pointers above stay
    // valid as long as this struct lives and need no delete.
    TestWindow() {
        window.setObjectName(QStringLiteral("TfTest"));
        window.setWindowTitle(QStringLiteral("Test window"));

        miFile = window.menuBar()->addMenu(QStringLiteral("&File"));
        miFile->setObjectName(QStringLiteral("miFile"));
        miOpen = miFile->addAction(QStringLiteral("&Open"));
        miOpen->setObjectName(QStringLiteral("miOpen"));
        unnamed = miFile->addAction(QStringLiteral("Unnamed"));

        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        btOk = new QPushButton(QStringLiteral("OK"), central);
        btOk->setObjectName(QStringLiteral("btOk"));
        btOk->setToolTip(QStringLiteral("Confirm"));
        lbName = new QLabel(QStringLiteral("Name:"), central);
        lbName->setObjectName(QStringLiteral("lbName"));
        cbKind = new QComboBox(central);
        cbKind->setObjectName(QStringLiteral("cbKind"));
        cbKind->addItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        lbxDays = new QListWidget(central);
        lbxDays->setObjectName(QStringLiteral("lbxDays"));
        lbxDays->addItems({QStringLiteral("Monday"), QStringLiteral("Tuesday")});
        pcMain = new QTabWidget(central);
        pcMain->setObjectName(QStringLiteral("pcMain"));
        // Created without a parent; addTab() hands the page to the tab widget.
        tsFirst = new QWidget();
        tsFirst->setObjectName(QStringLiteral("tsFirst"));
        pcMain->addTab(tsFirst, QStringLiteral("First"));
        // This page gets no object name, so "Second" is the tab title that must stay untranslated.
        pcMain->addTab(new QWidget(), QStringLiteral("Second"));
        for (QWidget* w :
             {static_cast<QWidget*>(btOk), static_cast<QWidget*>(lbName), static_cast<QWidget*>(cbKind),
              static_cast<QWidget*>(lbxDays), static_cast<QWidget*>(pcMain)})
            layout->addWidget(w);
        window.setCentralWidget(central);

        // Parented to the window so that translate(&window) can reach it, although it is a
        // separate top-level window with its own section.
        dialog = new QDialog(&window);
        dialog->setObjectName(QStringLiteral("TfChild"));
        dialog->setWindowTitle(QStringLiteral("Child"));
        btClose = new QPushButton(QStringLiteral("Close"), dialog);
        btClose->setObjectName(QStringLiteral("btClose"));
    }
};

// A full translation of the test window.
const char* const kRussian = "[TfTest]\n"
                             "Caption=Тестовое окно\n"
                             "miFile.Caption=&Файл\n"
                             "miOpen.Caption=&Открыть\n"
                             "miOpen.Hint=Открыть файл\n"
                             "btOk.Caption=Готово\n"
                             "btOk.Hint=Подтвердить\n"
                             "cbKind.Items=Один|Два\n"
                             "lbxDays.Items=Понедельник|Вторник|Среда\n"
                             "tsFirst.Caption=Первая\n"
                             "tsFirst.Hint=Первая страница\n"
                             "btClose.Caption=Wrong section\n"
                             "[TfChild]\n"
                             "Caption=Дочернее\n"
                             "btClose.Caption=Закрыть\n";

// A language that knows a single text.
const char* const kPartial = "[tftest]\nBTOK.caption=Fertig\n";

// Parses the text from memory, so a test needs no language file on disk. The result is returned by
// value and can be used as a temporary.
Translator translatorFor(const char* text) {
    Translator translator;
    translator.setLanguage(LanguageFile::parse(text));
    return translator;
}

// Checks that the window shows its original texts. With exceptOk the caption of btOk is skipped,
// but its tooltip is still checked, since kPartial changes the caption alone.
void expectBuiltInTexts(const TestWindow& w, bool exceptOk = false) {
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("Test window"));
    EXPECT_EQ(w.miFile->title(), QStringLiteral("&File"));
    EXPECT_EQ(w.miOpen->text(), QStringLiteral("&Open"));
    // No tooltip was ever set on this action: Qt derives it from the text without the mnemonic, so
    // "&Open" gives "Open". After a language with miOpen.Hint it must read "Open" again.
    EXPECT_EQ(w.miOpen->toolTip(), QStringLiteral("Open"));
    if (!exceptOk) {
        EXPECT_EQ(w.btOk->text(), QStringLiteral("OK"));
    }
    EXPECT_EQ(w.btOk->toolTip(), QStringLiteral("Confirm"));
    EXPECT_EQ(w.lbName->text(), QStringLiteral("Name:"));
    EXPECT_EQ(w.cbKind->itemText(0), QStringLiteral("One"));
    EXPECT_EQ(w.cbKind->itemText(1), QStringLiteral("Two"));
    EXPECT_EQ(w.cbKind->itemText(2), QStringLiteral("Three"));
    EXPECT_EQ(w.lbxDays->item(0)->text(), QStringLiteral("Monday"));
    EXPECT_EQ(w.lbxDays->item(1)->text(), QStringLiteral("Tuesday"));
    EXPECT_EQ(w.pcMain->tabText(0), QStringLiteral("First"));
    // The first tab starts without a tooltip, so going back to the built-in texts means clearing
    // the translated hint.
    EXPECT_EQ(w.pcMain->tabToolTip(0), QString());
    EXPECT_EQ(w.dialog->windowTitle(), QStringLiteral("Child"));
    EXPECT_EQ(w.btClose->text(), QStringLiteral("Close"));
}

// Checks the result of kRussian, including the places where its item lists are shorter or longer
// than the widget's own.
void expectRussianTexts(const TestWindow& w) {
    EXPECT_EQ(w.window.windowTitle(), q("Тестовое окно"));
    EXPECT_EQ(w.miFile->title(), q("&Файл"));
    EXPECT_EQ(w.miOpen->text(), q("&Открыть"));
    EXPECT_EQ(w.miOpen->toolTip(), q("Открыть файл"));
    EXPECT_EQ(w.btOk->text(), q("Готово"));
    EXPECT_EQ(w.btOk->toolTip(), q("Подтвердить"));
    EXPECT_EQ(w.lbName->text(), QStringLiteral("Name:")); // no key: stays built-in
    EXPECT_EQ(w.cbKind->itemText(0), q("Один"));
    EXPECT_EQ(w.cbKind->itemText(1), q("Два"));
    EXPECT_EQ(w.cbKind->itemText(2), QStringLiteral("Three")); // the file lists only two items
    EXPECT_EQ(w.cbKind->count(), 3);
    EXPECT_EQ(w.lbxDays->item(0)->text(), q("Понедельник"));
    EXPECT_EQ(w.lbxDays->item(1)->text(), q("Вторник"));
    EXPECT_EQ(w.lbxDays->count(), 2); // an extra item in the file adds nothing
    EXPECT_EQ(w.pcMain->tabText(0), q("Первая"));
    EXPECT_EQ(w.pcMain->tabToolTip(0), q("Первая страница"));
    EXPECT_EQ(w.pcMain->tabText(1), QStringLiteral("Second"));
    EXPECT_EQ(w.dialog->windowTitle(), q("Дочернее"));
    // [TfTest] also holds btClose.Caption=Wrong section, which would show up here if the window's
    // section were applied to the dialog's children.
    EXPECT_EQ(w.btClose->text(), q("Закрыть")); // from the dialog's own section
    EXPECT_EQ(w.unnamed->text(), QStringLiteral("Unnamed"));
}

class TranslatorTest : public ::testing::Test {
protected:
    // Qt needs an application object before the first QWidget is constructed, so it is created
    // before any test body builds a TestWindow.
    static void SetUpTestSuite() { ats::test::ensureQtWidgetsApplication(); }
};

TEST_F(TranslatorTest, AppliesCaptionsHintsAndItems) {
    TestWindow w;
    translatorFor(kRussian).translate(&w.window);
    expectRussianTexts(w);
}

TEST_F(TranslatorTest, MissingFileKeepsEveryBuiltInText) {
    TestWindow w;
    Translator translator;
    // The path does not exist. The result of load() goes straight to setLanguage(), so a failed
    // load has to act like a language without keys.
    translator.setLanguage(LanguageFile::load("/no/such/folder/Russian.lng"));
    translator.translate(&w.window);
    expectBuiltInTexts(w);
}

TEST_F(TranslatorTest, SwitchingLanguagesBackAndForth) {
    TestWindow w;
    translatorFor(kRussian).translate(&w.window);
    expectRussianTexts(w);

    // A language lacking most keys brings back the built-in texts, not the previous language's.
    translatorFor(kPartial).translate(&w.window);
    // kPartial writes [tftest] and BTOK.caption, so this also shows that section, object and
    // property names match whatever their case.
    EXPECT_EQ(w.btOk->text(), QStringLiteral("Fertig"));
    expectBuiltInTexts(w, true);

    translatorFor(kRussian).translate(&w.window);
    expectRussianTexts(w);

    // A Translator without setLanguage() still has work to do here: it must put back the texts
    // that the earlier Russian pass replaced.
    Translator builtIn; // no language file at all
    builtIn.translate(&w.window);
    expectBuiltInTexts(w);

    translatorFor(kRussian).translate(&w.window);
    expectRussianTexts(w);
}

// The second pass meets widgets that already show Russian. It must not take those texts for the
// built-in ones or lose the fallbacks, such as the third combo item "Three".
TEST_F(TranslatorTest, TranslatingTwiceWithOneLanguageChangesNothingMore) {
    TestWindow w;
    const Translator translator = translatorFor(kRussian);
    translator.translate(&w.window);
    translator.translate(&w.window);
    expectRussianTexts(w);
}

TEST_F(TranslatorTest, ObjectsAddedLaterAreTranslatedWithTheirOwnBuiltInTexts) {
    TestWindow w;
    translatorFor(kRussian).translate(&w.window);
    // Added after the first pass, so its built-in text "Later" can be picked up only in a later
    // pass, while the other widgets already have theirs from the first.
    auto* later = new QPushButton(QStringLiteral("Later"), w.window.centralWidget());
    later->setObjectName(QStringLiteral("btLater"));
    const Translator withLater = translatorFor("[TfTest]\nbtLater.Caption=Позже\n");
    withLater.translate(&w.window);
    EXPECT_EQ(later->text(), q("Позже"));
    // The new language knows btLater alone, so the rest of the window returns from Russian to its
    // built-in texts in the same pass.
    expectBuiltInTexts(w);
    // kRussian has no key for btLater, so the button falls back to the text it was created with.
    translatorFor(kRussian).translate(&w.window);
    EXPECT_EQ(later->text(), QStringLiteral("Later"));
}

TEST_F(TranslatorTest, MessagesAndMenuItemsFallBackToTheBuiltInText) {
    // The doubled backslashes put the two-character sequences \n and \r into the language text;
    // message() must return them as a real line feed and carriage return.
    const Translator translator = translatorFor("[Messages]\nRSAreYouSure=Are you sure?\\n\\rReally?\n"
                                                "[MenuItems]\nConnectToATS=Verbinden\n");
    EXPECT_EQ(translator.message("RSAreYouSure", q("Вы уверены ?")),
              QStringLiteral("Are you sure?\n\rReally?"));
    // This key is not in the section, so the caller's default comes back unchanged.
    EXPECT_EQ(translator.message("rsexportcomplete", q("Экспорт завершен !")), q("Экспорт завершен !"));
    EXPECT_EQ(translator.menuItem("ConnectToATS", QStringLiteral("Connect to ATS")),
              QStringLiteral("Verbinden"));
    // Each lookup reads its own section only.
    EXPECT_EQ(translator.menuItem("RSAreYouSure", QStringLiteral("x")), QStringLiteral("x"));
    // ConnectToATS exists, but under [MenuItems], so message() must return the default.
    EXPECT_EQ(translator.message("ConnectToATS", QStringLiteral("y")), QStringLiteral("y"));
}

// A column key has the form grid name, "Columns", then the header key or the column number.
// Columns 0 and 1 carry a HeaderKeyRole value; column 2 does not.
TEST_F(TranslatorTest, TableColumnTitlesByKeyOrNumberAndBack) {
    QMainWindow window;
    window.setObjectName(QStringLiteral("TfTest"));
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({q("Дата"), q("Город|Линия"), q("Прим.")});
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("DATE_LOG"), ats::lang::HeaderKeyRole);
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("CO"), ats::lang::HeaderKeyRole);
    auto* grid = new QTableView(&window); // column 2 has no key: it is addressed by its number
    grid->setObjectName(QStringLiteral("grList"));
    // The view does not take ownership of the model; the titles live in the model, which is where
    // they are read back.
    grid->setModel(&model);
    auto title = [&](int column) { return model.headerData(column, Qt::Horizontal).toString(); };

    // CONAME begins with the existing key CO but names no column, so it must leave column 1 alone.
    translatorFor("[TfTest]\ngrList.Columns.DATE_LOG=Date\ngrList.Columns.CO=CO line|Line\n"
                  "grList.Columns.2=Note\ngrList.Columns.CONAME=No such column\n")
        .translate(&window);
    EXPECT_EQ(title(0), QStringLiteral("Date"));
    EXPECT_EQ(title(1), QStringLiteral("CO line|Line")); // a group title travels with the column's
    EXPECT_EQ(title(2), QStringLiteral("Note"));

    // This language has a title for CO alone, so columns 0 and 2 must return to their original
    // headers and not keep "Date" and "Note".
    translatorFor("[TfTest]\ngrList.Columns.CO=Linie\n").translate(&window);
    EXPECT_EQ(title(0), q("Дата"));
    EXPECT_EQ(title(1), QStringLiteral("Linie"));
    EXPECT_EQ(title(2), q("Прим."));
}

} // namespace
