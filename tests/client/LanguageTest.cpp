/*
 * Checks the language files shipped with the client and the way ClientLanguage falls back on the
 * built-in texts. The shipped files are read directly and compared with allMessageTexts, which
 * ties them to the keys in the code. The selection tests write small files into a temporary
 * folder, select one by name, and look at problem() and message(). The last test goes through a
 * connected DataModule to see that a choice is announced and stored.
 */
#include "client/core/ClientLanguage.h"
#include "client/core/ClientTexts.h"
#include "shared/cnst/Codepage.h"
#include "shared/lang/LanguageFile.h"
#include "tests/client/ClientTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace ats;

// The folder comes from the build as a macro, so the shipped files are found whatever the working
// directory is.
const std::filesystem::path kShipped = ATS_CLIENT_LANGUAGE_DIR;

TEST(ShippedLanguageFiles, EveryMessageKeyIsPresent) {
    for (const char* file : {"English.lng", "Russian.lng"}) {
        const lang::LanguageFile language = lang::LanguageFile::load(kShipped / file);
        // Without this stop an unreadable file would report every key as lacking instead of the
        // one real reason.
        ASSERT_FALSE(language.isEmpty()) << file << ": " << language.error();
        for (const client::MessageText& text : client::allMessageTexts())
            EXPECT_TRUE(language.value("Messages", text.key).has_value()) << file << " lacks " << text.key;
    }
}

TEST(ShippedLanguageFiles, RussianFileCarriesTheBuiltInTexts) {
    const lang::LanguageFile russian = lang::LanguageFile::load(kShipped / "Russian.lng");
    // The fallback passed to text() is empty, so a missing key shows up as a difference instead of
    // being covered by the built-in text.
    for (const client::MessageText& text : client::allMessageTexts())
        EXPECT_EQ(russian.text("Messages", text.key, {}), QString::fromUtf8(text.builtIn)) << text.key;
}

TEST(ShippedLanguageFiles, ListedByName) {
    client::ClientLanguage language(kShipped);
    EXPECT_EQ(language.available(), (QStringList{QStringLiteral("English"), QStringLiteral("Russian")}));
}

class LanguageSelection : public testing::Test {
protected:
    // Binary mode keeps the bytes as given: the line ends stay \r\n and code page 1251 text
    // arrives unchanged.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir.path() / name, std::ios::binary) << bytes;
    }
    test::TempDir m_dir;
};

TEST_F(LanguageSelection, MissingFileKeepsBuiltInTexts) {
    client::ClientLanguage language(m_dir.path());
    language.select(QStringLiteral("Klingon"));
    EXPECT_FALSE(language.problem().isEmpty());
    EXPECT_EQ(language.message(client::msg::RSAreYouSure), QStringLiteral("Вы уверены ?"));
}

// Short.lng does exist, in a folder next to the selected one, so a name that got through would
// change the message to "Sure?". The absolute path is tried as well, because std::filesystem drops
// the folder on the left when an absolute path is appended to it.
TEST_F(LanguageSelection, ANameThatLeadsOutOfTheFolderIsRefused) {
    write("Short.lng", "[Messages]\r\nRSAreYouSure=Sure?\r\n");
    const test::TempDir inner;
    client::ClientLanguage language(inner.path());
    const QString outside = QStringLiteral("../") + QString::fromStdString(m_dir.path().filename().string()) +
                            QStringLiteral("/Short");
    for (const QString& name :
         {outside, QString::fromStdString((m_dir.path() / "Short").string()), QStringLiteral("..\\Short")}) {
        language.select(name);
        EXPECT_FALSE(language.problem().isEmpty()) << name.toStdString();
        EXPECT_EQ(language.message(client::msg::RSAreYouSure), QStringLiteral("Вы уверены ?"));
    }
}

TEST_F(LanguageSelection, MissingKeyKeepsBuiltInText) {
    write("Short.lng", "[Messages]\r\nRSAreYouSure=Sure?\r\n");
    client::ClientLanguage language(m_dir.path());
    language.select(QStringLiteral("Short"));
    // A file that lacks some keys is no problem in itself; the fallback works key by key.
    EXPECT_TRUE(language.problem().isEmpty());
    EXPECT_EQ(language.message(client::msg::RSAreYouSure), QStringLiteral("Sure?"));
    EXPECT_EQ(language.message(client::msg::RSFontColor), QStringLiteral("Цвет шрифта"));
}

struct EncodingCase {
    const char* name;
    bool cp1251;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

// LanguageSelection already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class LanguageEncoding : public LanguageSelection, public testing::WithParamInterface<EncodingCase> {};

TEST_P(LanguageEncoding, EitherEncodingReadsTheSame) {
    // The doubled backslashes put the two-character sequences \n and \r into the file. Reading has
    // to turn them into a real line feed and carriage return, as the expected text below shows.
    const std::string utf8 = "[Messages]\r\nRSFontColor=Цвет текста\r\nRSAreYouSure=Точно?\\n\\rДа\r\n";
    write("Mine.lng", GetParam().cp1251 ? cnst::utf8ToCp1251(utf8) : utf8);
    client::ClientLanguage language(m_dir.path());
    language.select(QStringLiteral("Mine"));
    EXPECT_EQ(language.message(client::msg::RSFontColor), QStringLiteral("Цвет текста"));
    EXPECT_EQ(language.message(client::msg::RSAreYouSure), QStringLiteral("Точно?\n\rДа"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageEncoding,
                         testing::Values(EncodingCase{"utf8", false}, EncodingCase{"cp1251", true}),
                         [](const testing::TestParamInfo<EncodingCase>& info) {
                             return std::string(info.param.name);
                         });

class LanguageSwitch : public testing::Test, public test::ClientFixture {};

TEST_F(LanguageSwitch, ChoosingALanguageIsStored) {
    // The files are put in place before the module connects, and it then starts in English.
    installLanguageFiles();
    client::DataModule& module = connected();
    EXPECT_EQ(module.language().name(), QStringLiteral("English"));
    EXPECT_EQ(module.message(client::msg::RSAreYouSure), QStringLiteral("Are you sure?"));
    bool changed = false;
    QObject::connect(&module, &client::DataModule::languageChanged, [&] { changed = true; });
    module.selectLanguage(QStringLiteral("Russian"));
    EXPECT_TRUE(changed);
    EXPECT_EQ(module.message(client::msg::RSAreYouSure), QStringLiteral("Вы уверены ?"));
    // A fresh IniFile reads the value, so the choice must already be on disk when selectLanguage
    // returns.
    EXPECT_EQ(cnst::IniFile(iniPath()).readString("ProgramSettings", "psProgramLanguage"), "Russian");
}

} // namespace
