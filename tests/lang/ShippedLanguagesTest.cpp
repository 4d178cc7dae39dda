/*
 * Checks the language files delivered with the collector against the texts and menu items it looks
 * up. Both files must hold every listed key with a text that is not empty. The two translations
 * are then compared with each other for placeholders, line breaks and alphabet, and a few Russian
 * texts are compared word for word. The key lists below are kept by hand, so a new text is covered
 * only once it is added there.
 */
#include "shared/lang/LanguageFile.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ats::lang::LanguageFile;

// The folder comes from the build as a macro, so the tests read the files in place and do not
// depend on the working directory.
const std::filesystem::path kFolder = ATS_COLLECTOR_LANGUAGE_DIR;

// Section and key under which a text is looked up, for example Messages and RSImportFileDone.
struct TextKey {
    const char* section;
    const char* key;
};

// Every text the collector builds in code and looks up in its language file.
const TextKey kCollectorTexts[] = {
    {"MenuItems", "DisconnectFromATS"},
    {"MenuItems", "ConnectToATS"},
    {"MenuItems", "WaitForRestoreConnectToDataBase"},
    {"MenuItems", "OperationAborted"},
    {"Messages", "RSCantConnectWrongDataBase"},
    {"Messages", "RSCantConnectWrongDataBaseForLog"},
    {"Messages", "RSCantConnectStopServer"},
    {"Messages", "RSCantConnectStopServerForLog"},
    {"Messages", "RSCantConnectToDatabase"},
    {"Messages", "RSFileUpdateDatabaseNotFoundProgramAborted"},
    {"Messages", "RSFileUpdateDatabaseNotFoundProgramAbortedForLog"},
    {"Messages", "RSErrorUpdateDatabase"},
    {"Messages", "RSErrorUpdateDatabaseForLog"},
    {"Messages", "RSSuccessfullyUpdateDatabase"},
    {"Messages", "RSSuccessfullyUpdateDatabaseForLog"},
    {"Messages", "RSUpdateDatabase"},
    {"Messages", "RSMismatchDatabaseVersion"},
    {"Messages", "RSMismatchDatabaseVersionCompare"},
    {"Messages", "RSLostConnectToDatabaseTryReconnect"},
    {"Messages", "RSErrorRestoreConnectToDatabase"},
    {"Messages", "RSTimeoutToAccessDatabase"},
    {"Messages", "RSImportFileProgress"},
    {"Messages", "RSImportFileDone"},
    {"Messages", "RSImportFileFailed"},
};

// The menu items of the main window and its tray menu, addressed by component name.
const char* const kMainWindowComponents[] = {"miSettings",
                                             "miConnectATS",
                                             "miAutoConnectATS",
                                             "miIncludeIncomingCall",
                                             "miIncludeNotAnsweredCall",
                                             "miMakeBeep",
                                             "miScanImportDir",
                                             "miSetupComPort",
                                             "miOthers",
                                             "miExit",
                                             "miAddLogFile",
                                             "miLanguages",
                                             "miAbout",
                                             "miHelp",
                                             "miTrayClose",
                                             "miTrayConnectATS",
                                             "miTrayProperties"};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// load the caller goes on with an empty file, and its own checks then fail too.
LanguageFile loadShipped(const char* name) {
    const LanguageFile file = LanguageFile::load(kFolder / name);
    EXPECT_TRUE(file.error().empty()) << file.error();
    return file;
}

// The list is compared as a whole and in name order, so another language file in the folder fails
// this test until its name is added here.
TEST(ShippedLanguages, FolderListsEnglishAndRussian) {
    std::vector<QString> names;
    for (const auto& path : ats::lang::languageFiles(kFolder))
        names.push_back(ats::lang::languageName(path));
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("English"), QStringLiteral("Russian")}));
}

TEST(ShippedLanguages, EveryFileHoldsEveryTextAndMenuItem) {
    for (const char* name : {"English.lng", "Russian.lng"}) {
        SCOPED_TRACE(name);
        const LanguageFile file = loadShipped(name);
        for (const TextKey& text : kCollectorTexts) {
            const auto value = file.value(text.section, text.key);
            // Guards the dereference below. It also ends the whole test, so after a key missing in
            // English.lng the Russian file is not looked at.
            ASSERT_TRUE(value.has_value()) << text.section << "/" << text.key;
            EXPECT_FALSE(value->isEmpty()) << text.key;
        }
        for (const char* component : kMainWindowComponents) {
            // A menu item is stored under the form's section as component name plus property, for
            // example miSettings.Caption in TfMain.
            const auto caption = file.value("TfMain", std::string(component) + ".Caption");
            ASSERT_TRUE(caption.has_value()) << component;
            EXPECT_FALSE(caption->isEmpty()) << component;
        }
    }
}

TEST(ShippedLanguages, TranslationsKeepPlaceholdersAndLineBreaks) {
    // A text filled with arg() / sprintf must keep its placeholders, and a box text its line breaks.
    const LanguageFile english = loadShipped("English.lng");
    const LanguageFile russian = loadShipped("Russian.lng");
    // Matches one character of the Cyrillic block, U+0400 to U+04FF.
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const TextKey& text : kCollectorTexts) {
        // A missing key becomes an empty text here, so the loop goes on to the other keys; the
        // presence of each key is the subject of the test above.
        const QString en = english.value(text.section, text.key).value_or(QString());
        const QString ru = russian.value(text.section, text.key).value_or(QString());
        // Only the number of placeholders is compared. They are filled in order, so a translation
        // must also keep their sequence: in RSMismatchDatabaseVersionCompare the installed version
        // comes first and the required one second.
        EXPECT_EQ(en.count(QStringLiteral("%s")), ru.count(QStringLiteral("%s"))) << text.key;
        // \n and \r are counted separately, so a text that lacks one half of a pair is noticed,
        // but \n\r in one file and \r\n in the other pass as equal.
        EXPECT_EQ(en.count(u'\n'), ru.count(u'\n')) << text.key;
        EXPECT_EQ(en.count(u'\r'), ru.count(u'\r')) << text.key;
        // One Cyrillic letter is enough to fail the English text, and one is enough to pass the
        // Russian one, which may therefore contain Latin names such as ini or upd.def.
        EXPECT_FALSE(en.contains(cyrillic)) << text.key << " is not translated into English";
        EXPECT_TRUE(ru.contains(cyrillic)) << text.key << " is not translated into Russian";
    }
}

// The texts are compared character by character, including the order of the line break characters:
// the first uses \n\r, the second \r\n. The quotes around DataBase stand inside the value, so
// reading must not strip them. Rewording one of these texts in Russian.lng means changing it here
// as well.
TEST(ShippedLanguages, RussianFileCarriesTheBuiltInRussianTexts) {
    const LanguageFile russian = loadShipped("Russian.lng");
    EXPECT_EQ(russian.value("Messages", "RSCantConnectWrongDataBase"),
              QString::fromUtf8("Не могу подсоединиться к базе данных!\n\rВозможно ошибка в параметре "
                                "\"DataBase\" ini-файла."));
    EXPECT_EQ(russian.value("Messages", "RSFileUpdateDatabaseNotFoundProgramAborted"),
              QString::fromUtf8("Не найден файл обновления базы данных upd.def в каталоге программы!\r\n"
                                "Работа программы прервана!"));
    EXPECT_EQ(russian.value("Messages", "RSMismatchDatabaseVersionCompare"),
              QString::fromUtf8("У вас установлена версия %s, требуется %s."));
}

} // namespace
