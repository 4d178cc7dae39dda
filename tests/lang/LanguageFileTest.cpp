/*
 * Checks how a translation file is read and looked up. Bytes come in through load or parse, are
 * decoded from UTF-8, CP1251 or UTF-16, and are split into sections of key=value lines. value then
 * returns the text or nothing, while text falls back to the one the caller passes. A file that
 * cannot be read gives an empty object with an error set, and lookups on it still work. The last
 * cases cover the folder listing, the language name taken from a path and the filling of %s
 * placeholders.
 */
#include "shared/lang/LanguageFile.h"
#include "shared/cnst/Codepage.h"
#include "tests/cnst/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

#include <QString>

#include <filesystem>
#include <string>

namespace {

using ats::cnst::test::TempFolder;
using ats::cnst::test::writeFile;
using ats::lang::LanguageFile;

// A language file as a translator would write it, in UTF-8.
const std::string kSample = "; comment line\r\n"
                            "[Messages]\r\n"
                            "RSAreYouSure=Вы уверены ?\r\n"
                            "RSTwoLines=Не могу подсоединиться!\\n\\rВозможно остановлен сервер.\r\n"
                            "\r\n"
                            "[TfMain]\r\n"
                            "miSettings.Caption=&Настройки\r\n"
                            "cbKind.Items=Один|Два|Три\r\n";

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(LanguageFile, Cp1251AndUtf8FilesGiveTheSameTexts) {
    const TempFolder folder;
    writeFile(folder.file("utf8.lng"), kSample);
    // The same sample in three encodings: only the bytes differ, so a difference in the texts
    // comes from the decoding.
    writeFile(folder.file("cp1251.lng"), ats::cnst::utf8ToCp1251(kSample));
    writeFile(folder.file("bom.lng"), "\xEF\xBB\xBF" + kSample);

    const LanguageFile utf8 = LanguageFile::load(folder.file("utf8.lng"));
    for (const char* name : {"cp1251.lng", "bom.lng"}) {
        SCOPED_TRACE(name);
        const LanguageFile other = LanguageFile::load(folder.file(name));
        EXPECT_TRUE(other.error().empty()) << other.error();
        for (const auto& [section, key] : {std::pair{"Messages", "RSAreYouSure"},
                                           {"Messages", "RSTwoLines"},
                                           {"TfMain", "miSettings.Caption"},
                                           {"TfMain", "cbKind.Items"}}) {
            // ASSERT leaves the test here, because the next line dereferences the optional, which
            // must not be empty.
            ASSERT_TRUE(other.value(section, key).has_value()) << key;
            EXPECT_EQ(*other.value(section, key), *utf8.value(section, key)) << key;
        }
    }
    // The comparison above would also pass if all three files were decoded wrongly in the same
    // way, so the UTF-8 texts are checked against literals too.
    EXPECT_EQ(utf8.value("Messages", "RSAreYouSure"), q("Вы уверены ?"));
    EXPECT_EQ(utf8.value("TfMain", "miSettings.Caption"), q("&Настройки"));
}

TEST(LanguageFile, ByteOrderMarkDoesNotBecomePartOfTheFirstSection) {
    // With the first line a section header, a BOM read as text would hide the whole section.
    const LanguageFile file = LanguageFile::parse("\xEF\xBB\xBF[Messages]\nRSAreYouSure=Sure?\n");
    EXPECT_EQ(file.value("Messages", "RSAreYouSure"), QStringLiteral("Sure?"));
}

TEST(LanguageFile, Utf16WithByteOrderMarkIsRead) {
    const QString text = q("[Messages]\r\nRSAreYouSure=Вы уверены ?\r\n");
    // FF FE announces little-endian UTF-16, so each unit goes in with its low byte first: В,
    // U+0412, becomes 12 04. ASCII characters bring zero bytes with them, as [ becomes 5B 00, so
    // the data must be passed on with its length and not as a C string.
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    EXPECT_EQ(LanguageFile::parse(bytes).value("Messages", "RSAreYouSure"), q("Вы уверены ?"));
}

// A missing file is reported through error(), which names the path; value() finds nothing and
// text() returns the built-in text.
TEST(LanguageFile, MissingFileIsEmptyWithAnErrorAndBuiltInTextsApply) {
    const TempFolder folder;
    const std::string path = folder.file("Klingon.lng");
    const LanguageFile file = LanguageFile::load(path);
    EXPECT_TRUE(file.isEmpty());
    EXPECT_NE(file.error().find(path), std::string::npos) << file.error();
    EXPECT_FALSE(file.value("Messages", "RSAreYouSure").has_value());
    EXPECT_EQ(file.text("Messages", "RSAreYouSure", q("Вы уверены ?")), q("Вы уверены ?"));
}

TEST(LanguageFile, DefaultConstructedIsEmptyWithoutError) {
    const LanguageFile file;
    EXPECT_TRUE(file.isEmpty());
    EXPECT_TRUE(file.error().empty());
    EXPECT_EQ(file.text("MenuItems", "ConnectToATS", QStringLiteral("Connect to ATS")),
              QStringLiteral("Connect to ATS"));
}

// A section header alone does not count as content, but a key with an empty value does.
TEST(LanguageFile, FileWithOnlyCommentsIsEmpty) {
    EXPECT_TRUE(LanguageFile::parse("; nothing yet\n[Messages]\n").isEmpty());
    EXPECT_FALSE(LanguageFile::parse("[Messages]\nA=\n").isEmpty());
}

// Only the written escapes \n and \r are converted, in the order they stand; the \t in
// C:\data\temp does not become a tab. Blanks around key and value are trimmed first, then one pair
// of quotes enclosing the whole value is removed, which is how outer blanks can be kept. The first
// equals sign ends the key, so K=a=b gives a=b.
TEST(LanguageFile, ValuesAsWritten) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"K=a\\n\\rb", "a\n\rb"},
        {"K=a\\r\\nb", "a\r\nb"},
        {"K=C:\\data\\temp", "C:\\data\\temp"}, // other backslashes stay
        {"K=ends with\\", "ends with\\"},
        {"K=  padded\t ", "padded"},
        {"K=\"  kept blanks  \"", "  kept blanks  "},
        {"K='single'", "single"},
        {"K=\"DataBase\" is wrong", "\"DataBase\" is wrong"},
        {"K=a=b", "a=b"},
        {"K=", ""},
        {"  K  =x", "x"},
    };
    for (const Case& c : cases) {
        // The line needs a section header in front of it, since keys before any section are
        // dropped.
        const LanguageFile file = LanguageFile::parse(std::string("[S]\r\n") + c.line + "\r\n");
        ASSERT_TRUE(file.value("S", "K").has_value()) << c.line;
        EXPECT_EQ(*file.value("S", "K"), q(c.expected)) << c.line;
    }
}

TEST(LanguageFile, LookupIgnoresLetterCase) {
    const LanguageFile file =
        LanguageFile::parse("[messages]\nrsAreYouSure=Sure?\n[TFMAIN]\nMISETTINGS.CAPTION=S\n");
    EXPECT_EQ(file.value("Messages", "RSAreYouSure"), QStringLiteral("Sure?"));
    EXPECT_EQ(file.value("MESSAGES", "rsareyousure"), QStringLiteral("Sure?"));
    EXPECT_EQ(file.value("TfMain", "miSettings.Caption"), QStringLiteral("S"));
}

// The first of two equal keys wins, and a section that appears again is continued, so RSLater
// joins RSFirst. The header without its closing bracket still ends the section before it:
// RSInBroken is found neither under Messages nor under Broken.
TEST(LanguageFile, StructureOfTheFile) {
    const LanguageFile file = LanguageFile::parse("Orphan=before any section\n"
                                                  "[Messages]\n"
                                                  "; RSCommented=no\n"
                                                  "RSFirst=first\n"
                                                  "RSFirst=second\n"
                                                  "no equals sign here\n"
                                                  "=no key\n"
                                                  "[Broken\n"
                                                  "RSInBroken=x\n"
                                                  "[MenuItems]\r"
                                                  "\n"
                                                  "ConnectToATS=Connect\n"
                                                  "[Messages]\n"
                                                  "RSLater=later\n");
    EXPECT_FALSE(file.value("", "Orphan").has_value());
    EXPECT_FALSE(file.value("Messages", "; RSCommented").has_value());
    EXPECT_FALSE(file.value("Messages", "RSCommented").has_value());
    EXPECT_EQ(file.value("Messages", "RSFirst"), QStringLiteral("first"));
    EXPECT_FALSE(file.value("Messages", "RSInBroken").has_value());
    EXPECT_FALSE(file.value("Broken", "RSInBroken").has_value());
    EXPECT_EQ(file.value("MenuItems", "ConnectToATS"), QStringLiteral("Connect"));
    EXPECT_EQ(file.value("Messages", "RSLater"), QStringLiteral("later"));
    EXPECT_FALSE(file.value("MenuItems", "RSFirst").has_value());
}

// Both the extension and the order ignore letter case: sorting by character code would put English
// and Russian before deutsch. A bare "lng" has no extension and is left out.
TEST(LanguageFile, LanguageFilesOfAFolderInNameOrder) {
    const TempFolder folder;
    for (const char* name : {"Russian.lng", "pt.BR.lng", "English.lng", "deutsch.LNG", "notes.txt", "lng"})
        writeFile(folder.file(name), "[Messages]\n");
    // A folder with the right extension must not be listed as a language file.
    std::filesystem::create_directory(folder.file("folder.lng"));

    std::vector<std::string> names;
    for (const auto& path : ats::lang::languageFiles(folder.file("")))
        names.push_back(path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"deutsch.LNG", "English.lng", "pt.BR.lng", "Russian.lng"}));

    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(ats::lang::languageFiles(folder.file("no-such-folder")).empty());
}

// The folders are dropped and the name is cut at its first dot, not its last, so pt.BR.lng gives
// pt where a plain stem would give pt.BR.
TEST(LanguageFile, LanguageNameIsTheFileNameUpToItsFirstDot) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"English.lng", "English"},
        {"/opt/ats/LanguageLogger/Russian.lng", "Russian"},
        {"pt.BR.lng", "pt"},
        {"Русский.lng", "Русский"},
        {"NoExtension", "NoExtension"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ats::lang::languageName(c.path), q(c.name)) << c.path;
}

TEST(LanguageFile, PlaceholdersAreFilledInOrder) {
    struct Case {
        const char* text;
        std::vector<const char*> values;
        const char* expected;
    };
    // The text is gone through once: a %s brought in by a value stays as it is, and the next value
    // goes to the next placeholder of the text. Placeholders without a value remain, and surplus
    // values are ignored.
    const Case cases[] = {
        {"%s: %s taken, %s not taken", {"a.log", "3", "1"}, "a.log: 3 taken, 1 not taken"},
        {"%s and %s", {"%s", "x"}, "%s and x"}, // a value is never filled itself
        {"%s of %s", {"one"}, "one of %s"},
        {"no placeholder", {"x"}, "no placeholder"},
    };
    for (const Case& c : cases) {
        QStringList values;
        for (const char* value : c.values)
            values << QString::fromUtf8(value);
        EXPECT_EQ(ats::lang::fillPlaceholders(QString::fromUtf8(c.text), values),
                  QString::fromUtf8(c.expected))
            << c.text;
    }
}

} // namespace
