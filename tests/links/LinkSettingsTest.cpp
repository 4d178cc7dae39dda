/*
 * Writes ini text into a temporary directory, reads it through the link settings readers and
 * compares the resulting structures field by field. Reading is not free of side effects: a plain
 * password is scrambled and written back, which one test proves by opening the file a second time.
 * Bad serial port values are reported through an optional problem list while defaults take their
 * place. The device path test at the end is a plain name mapping and needs no file.
 */
#include "collector/links/LinkSettings.h"
#include "shared/cnst/AtsCnst.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace ats::links;
using ats::cnst::IniFile;

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = m_temp.path(); }

    // Writes the text to a fixed name, so a later call in the same test replaces the earlier file.
    // The stream is a temporary that closes at the end of its statement, which flushes the text
    // before IniFile gets the path. Binary mode keeps the \r\n line ends as given.
    IniFile ini(const std::string& text) {
        const std::string path = (m_dir / "atsharvester.ini").string();
        std::ofstream(path, std::ios::binary) << text;
        return IniFile(path);
    }

    ats::test::TempDir m_temp;
    fs::path m_dir;
};

TEST_F(IniTest, MissingKeysGiveTheDefaults) {
    // An empty file is valid input: absent keys give defaults and, as checked below, are not
    // reported as problems.
    IniFile file = ini("");
    std::vector<std::string> problems;
    const LinkSettings s = readLinkSettings(file, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(s.linkType, LinkKind::Telnet);
    EXPECT_EQ(s.telnet.Host, "127.0.0.1");
    EXPECT_EQ(s.telnet.Port, 23);
    EXPECT_EQ(s.telnet.ConnectTimeoutSeconds, 15);
    EXPECT_EQ(s.comPort.Port, "COM2");
    EXPECT_EQ(s.comPort.effectiveBaudRate(), 9600);
    EXPECT_EQ(s.comPort.DataBits, 8);
    EXPECT_EQ(s.comPort.ParityMode, Parity::Odd);
    EXPECT_EQ(s.comPort.Stop, StopBits::One);
    EXPECT_EQ(s.comPort.Flow, FlowControl::Hardware);
    EXPECT_FALSE(s.psTransmitChar);
    EXPECT_EQ(s.psReconnectToATSWhenDataAbsent, 0);
    EXPECT_TRUE(s.psReconnectToATSWhenDataAbsent_WriteInATSLog);
    EXPECT_FALSE(s.psReconnectToATSWhenDataAbsent_SendEmail);
    EXPECT_FALSE(s.miAutoConnectATS_Checked);
}

TEST_F(IniTest, ReadsEveryLinkKeyAndScramblesAPlainPassword) {
    IniFile file =
        ini("[ATS]\r\nLinkType=serial\r\nSendStringAfterPortOpen=A\r\nSendStringAfterPortOpen2=C\r\n"
            "SendStringAfterPortOpen5=F\r\nSendStringBeforePortClose1=Q\r\n"
            "[Telnet]\r\nHost=pbx.office\r\nPort=2300\r\nUserName=smdr\r\nPassword=plain\r\n"
            "ConnectTimeoutSeconds=4\r\n"
            "[ProgramSettings]\r\npsTransmitChar=1\r\npsReconnectToATSWhenDataAbsent=10\r\n"
            "psReconnectToATSWhenDataAbsent_WriteInATSLog=0\r\n"
            "psReconnectToATSWhenDataAbsent_SendEmail=1\r\n"
            "[TfMain]\r\nmiAutoConnectATS_Checked=1\r\n");
    // The problem list is left out here; the parameter is optional.
    const LinkSettings s = readLinkSettings(file);
    EXPECT_EQ(s.linkType, LinkKind::Serial);
    // The key without a number fills slot 0 and a number at the end is the slot itself, so the
    // keys 2 and 5 fill the third and sixth entries. Slots without a key stay empty.
    EXPECT_EQ(s.sendAfterOpen, (LinkStrings{"A", "", "C", "", "", "F"}));
    EXPECT_EQ(s.sendBeforeClose, (LinkStrings{"", "Q", "", "", "", ""}));
    EXPECT_EQ(s.telnet.Host, "pbx.office");
    EXPECT_EQ(s.telnet.Port, 2300);
    EXPECT_EQ(s.telnet.UserName, "smdr");
    EXPECT_EQ(s.telnet.Password, "plain");
    EXPECT_EQ(s.telnet.ConnectTimeoutSeconds, 4);
    EXPECT_TRUE(s.psTransmitChar);
    EXPECT_EQ(s.psReconnectToATSWhenDataAbsent, 10);
    EXPECT_FALSE(s.psReconnectToATSWhenDataAbsent_WriteInATSLog);
    EXPECT_TRUE(s.psReconnectToATSWhenDataAbsent_SendEmail);
    EXPECT_TRUE(s.miAutoConnectATS_Checked);

    // Opened anew from the path, so the check sees what was written to disk and not values held by
    // the first object.
    IniFile again(file.path());
    const std::string stored = again.readString("Telnet", "Password");
    EXPECT_TRUE(stored.starts_with(ats::cnst::kCryptoPrefix)) << "the password is no longer in plain text";
    // The scrambled form must read back as the original password, or the link would lose its login
    // after the first start.
    EXPECT_EQ(readLinkSettings(again).telnet.Password, "plain");
}

struct ComPortCase {
    const char* ini;
    ComPortSettings expected;
    // True when reading must report at least one problem; the expected values then hold the
    // fallbacks.
    bool problem;
};

TEST_F(IniTest, ComPortValues) {
    // Starts from a default ComPortSettings and applies the change, so each case lists just the
    // fields that differ from the defaults.
    const auto with = [](auto change) {
        ComPortSettings s;
        change(s);
        return s;
    };
    // Unknown words and a DataBits of 9 fall back to the defaults with a problem reported. Custom
    // without CustomBaudRate does the same, while Custom with 250000 is accepted.
    const std::vector<ComPortCase> cases = {
        {"Port=COM1\r\nBaudRate=19200\r\nDataBits=7\r\nParity=even\r\nStopBits=2\r\nFlowControl=None\r\n"
         "DiscardNull=1\r\nEventChar=13\r\n",
         with([](ComPortSettings& s) {
             s.Port = "COM1";
             s.BaudRate = 19200;
             s.DataBits = 7;
             s.ParityMode = Parity::Even;
             s.Stop = StopBits::Two;
             s.Flow = FlowControl::None;
             s.DiscardNull = true;
             s.EventChar = 13;
         }),
         false},
        {"BaudRate=Custom\r\nCustomBaudRate=250000\r\nStopBits=1.5\r\nFlowControl=Software\r\n",
         with([](ComPortSettings& s) {
             s.UseCustomBaudRate = true;
             s.CustomBaudRate = 250000;
             s.Stop = StopBits::OneAndHalf;
             s.Flow = FlowControl::Software;
         }),
         false},
        {"BaudRate=fast\r\nParity=Sometimes\r\nDataBits=9\r\n", ComPortSettings{}, true},
        {"BaudRate=Custom\r\n", ComPortSettings{}, true},
    };
    for (const ComPortCase& c : cases) {
        SCOPED_TRACE(c.ini);
        IniFile file = ini(std::string("[ComPort]\r\n") + c.ini);
        std::vector<std::string> problems;
        const ComPortSettings s = readComPortSettings(file, &problems);
        EXPECT_EQ(s.Port, c.expected.Port);
        // Compares the rate in effect, so one check covers both the standard and the custom baud
        // rate.
        EXPECT_EQ(s.effectiveBaudRate(), c.expected.effectiveBaudRate());
        EXPECT_EQ(s.DataBits, c.expected.DataBits);
        EXPECT_EQ(s.ParityMode, c.expected.ParityMode);
        EXPECT_EQ(s.Stop, c.expected.Stop);
        EXPECT_EQ(s.Flow, c.expected.Flow);
        EXPECT_EQ(s.DiscardNull, c.expected.DiscardNull);
        EXPECT_EQ(s.EventChar, c.expected.EventChar);
        // Compares only whether problems were reported, not their number or wording.
        EXPECT_EQ(!problems.empty(), c.problem);
    }
}

// COM names count from 1 and ttyS devices from 0, so COM12 becomes /dev/ttyS11, in either case of
// letters. COM0 would give a negative number, so it comes back unchanged, as do names without a
// number and real paths.
TEST(SerialDevicePath, MapsComNamesAndKeepsPaths) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM1", "/dev/ttyS0"}, {"com12", "/dev/ttyS11"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM0", "COM0"},       {"COMx", "COMx"},         {"COM", "COM"},
    };
    for (const auto& [name, device] : cases)
        EXPECT_EQ(serialDevicePath(name), device) << name;
}

} // namespace
