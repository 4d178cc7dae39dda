/*
 * Turns the ini file's text into typed link settings and writes the serial port section back. On
 * reading, readChoice and readNumber take one key each, and a value they can't use becomes the
 * default plus a line in problems, so a bad number or name never stops the caller. Writing is
 * strict instead: the settings are checked first and an exception is thrown for bad ones. The name
 * tables serve both directions, which keeps written names readable.
 */
#include "collector/links/LinkSettings.h"

#include "shared/cnst/AtsIni.h"
#include "shared/cnst/Text.h"

#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ats::links {

namespace {

constexpr std::string_view kTelnet = "Telnet";
constexpr std::string_view kAts = "ATS";
constexpr std::string_view kProgramSettings = "ProgramSettings";
constexpr std::string_view kTfMain = "TfMain";
constexpr std::string_view kComPort = "ComPort";

// The whole text has to be a number: from_chars stops at the first character it can't use, so
// "9600x" leaves end short of the text's end and is refused. Leading blanks and a plus sign are
// refused too, and a number too large for int comes back as an error, not as a wrapped value.
std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

void note(std::vector<std::string>* problems, std::string_view section, std::string_view key,
          std::string_view value, std::string_view expected) {
    if (problems != nullptr)
        problems->push_back("[" + std::string(section) + "] " + std::string(key) + "=" + std::string(value) +
                            " is not " + std::string(expected) + "; the default is used");
}

// A string key read as one of a few names (compared without case).
template <typename T, std::size_t N>
T readChoice(const cnst::IniFile& ini, std::string_view section, std::string_view key,
             const std::array<std::pair<std::string_view, T>, N>& names, T defaultValue,
             std::vector<std::string>* problems) {
    // A missing key is normal and gives the default silently. A key that is present but empty goes
    // on to the comparison and is noted as a problem.
    if (!ini.hasKey(section, key))
        return defaultValue;
    const std::string value = ini.readString(section, key);
    for (const auto& [name, choice] : names)
        if (cnst::equalsIgnoringAsciiCase(value, name))
            return choice;
    std::string expected = "one of";
    for (const auto& entry : names)
        expected += " " + std::string(entry.first);
    note(problems, section, key, value, expected);
    return defaultValue;
}

int readNumber(const cnst::IniFile& ini, std::string_view section, std::string_view key, int defaultValue,
               int minimum, int maximum, std::vector<std::string>* problems) {
    if (!ini.hasKey(section, key))
        return defaultValue;
    const std::string text = ini.readString(section, key);
    const auto value = parseInt(text);
    // The range is inclusive at both ends. A value outside it is not clamped: DataBits=9 gives the
    // default 8 because the default is used, not because 8 is the nearest limit.
    if (!value || *value < minimum || *value > maximum) {
        note(problems, section, key, text,
             "a number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
        return defaultValue;
    }
    return *value;
}

// The array size has to match the number of entries. A surplus slot would hold an empty name,
// which an empty value in the file would match.
constexpr std::array<std::pair<std::string_view, Parity>, 5> kParityNames{{
    {"None", Parity::None},
    {"Odd", Parity::Odd},
    {"Even", Parity::Even},
    {"Mark", Parity::Mark},
    {"Space", Parity::Space},
}};
// Stop bits are read as names, not numbers, because "1.5" would not pass parseInt.
constexpr std::array<std::pair<std::string_view, StopBits>, 3> kStopBitsNames{{
    {"1", StopBits::One},
    {"1.5", StopBits::OneAndHalf},
    {"2", StopBits::Two},
}};
constexpr std::array<std::pair<std::string_view, FlowControl>, 3> kFlowNames{{
    {"None", FlowControl::None},
    {"Hardware", FlowControl::Hardware},
    {"Software", FlowControl::Software},
}};
constexpr std::array<std::pair<std::string_view, LinkKind>, 2> kLinkTypeNames{{
    {kLinkTypeTelnet, LinkKind::Telnet},
    {kLinkTypeSerial, LinkKind::Serial},
}};

// The reverse of readChoice. A value that is not in the table gets the first name, so the result
// is a name the reader knows.
template <typename T, std::size_t N>
std::string_view nameOf(const std::array<std::pair<std::string_view, T>, N>& names, T value) {
    for (const auto& [name, choice] : names)
        if (choice == value)
            return name;
    return names.front().first;
}

// The first key has no number: for i = 0 it is the bare base, for i = 1 the base followed by "1",
// up to "5". The array index therefore equals the suffix in the file.
LinkStrings readStrings(const cnst::IniFile& ini, std::string_view base) {
    LinkStrings strings;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::string key = i == 0 ? std::string(base) : std::string(base) + std::to_string(i);
        strings[i] = ini.readString(kAts, key);
    }
    return strings;
}

// One limit for reading and for checking, so a rate that passes checkComPortSettings is also
// accepted when the file is read again.
constexpr int kMaxBaudRate = 4000000;

} // namespace

ComPortSettings readComPortSettings(const cnst::IniFile& ini, std::vector<std::string>* problems) {
    ComPortSettings s;
    s.Port = ini.readString(kComPort, "Port", s.Port);
    // The key may be present with nothing after the equals sign. s.Port has been overwritten by
    // then, so the default comes from a fresh object.
    if (s.Port.empty())
        s.Port = ComPortSettings{}.Port;
    // The word has to be tested before readNumber, which would report "Custom" as a bad number.
    // BaudRate keeps its default in this case and serves as the fallback below.
    if (ini.hasKey(kComPort, "BaudRate") &&
        cnst::equalsIgnoringAsciiCase(ini.readString(kComPort, "BaudRate"), "Custom"))
        s.UseCustomBaudRate = true;
    else
        s.BaudRate = readNumber(ini, kComPort, "BaudRate", s.BaudRate, 1, kMaxBaudRate, problems);
    // Read even when it is not in use, so that writing the settings back keeps it. Zero is allowed
    // here and stands for no custom rate.
    s.CustomBaudRate = readNumber(ini, kComPort, "CustomBaudRate", 0, 0, kMaxBaudRate, problems);
    // With BaudRate=Custom and CustomBaudRate=0 the port falls back to 9600. With
    // CustomBaudRate=5000000 readNumber first notes the range and gives 0, then this step adds a
    // second line to problems.
    if (s.UseCustomBaudRate && s.CustomBaudRate <= 0) {
        note(problems, kComPort, "CustomBaudRate", std::to_string(s.CustomBaudRate),
             "a usable rate while BaudRate=Custom");
        s.UseCustomBaudRate = false;
    }
    s.Stop = readChoice(ini, kComPort, "StopBits", kStopBitsNames, s.Stop, problems);
    s.DataBits = readNumber(ini, kComPort, "DataBits", s.DataBits, 5, 8, problems);
    s.ParityMode = readChoice(ini, kComPort, "Parity", kParityNames, s.ParityMode, problems);
    s.Flow = readChoice(ini, kComPort, "FlowControl", kFlowNames, s.Flow, problems);
    s.EventChar = readNumber(ini, kComPort, "EventChar", s.EventChar, 0, 255, problems);
    s.DiscardNull = ini.readBool(kComPort, "DiscardNull", s.DiscardNull);
    return s;
}

// The ini file is not const because reading the password may rewrite it.
LinkSettings readLinkSettings(cnst::IniFile& ini, std::vector<std::string>* problems) {
    LinkSettings s;
    s.linkType = readChoice(ini, kAts, "LinkType", kLinkTypeNames, s.linkType, problems);

    s.telnet.Host = ini.readString(kTelnet, "Host", s.telnet.Host);
    // Zero is outside the range here and in the connect timeout below, so neither a portless
    // endpoint nor an attempt without a time limit can come from the file.
    s.telnet.Port = readNumber(ini, kTelnet, "Port", s.telnet.Port, 1, 65535, problems);
    s.telnet.UserName = ini.readString(kTelnet, "UserName");
    bool rewritten = false;
    s.telnet.Password = cnst::readScrambledKey(ini, kTelnet, "Password", rewritten);
    s.telnet.ConnectTimeoutSeconds =
        readNumber(ini, kTelnet, "ConnectTimeoutSeconds", s.telnet.ConnectTimeoutSeconds, 1, 600, problems);

    s.comPort = readComPortSettings(ini, problems);
    s.sendAfterOpen = readStrings(ini, "SendStringAfterPortOpen");
    s.sendBeforeClose = readStrings(ini, "SendStringBeforePortClose");

    s.psTransmitChar = ini.readBool(kProgramSettings, "psTransmitChar", s.psTransmitChar);
    // A negative value or one above 35791 gives 0, which leaves the reconnect off.
    s.psReconnectToATSWhenDataAbsent =
        readNumber(ini, kProgramSettings, "psReconnectToATSWhenDataAbsent", 0, 0, 35791, problems);
    s.psReconnectToATSWhenDataAbsent_WriteInATSLog =
        ini.readBool(kProgramSettings, "psReconnectToATSWhenDataAbsent_WriteInATSLog",
                     s.psReconnectToATSWhenDataAbsent_WriteInATSLog);
    s.psReconnectToATSWhenDataAbsent_SendEmail =
        ini.readBool(kProgramSettings, "psReconnectToATSWhenDataAbsent_SendEmail",
                     s.psReconnectToATSWhenDataAbsent_SendEmail);
    s.miAutoConnectATS_Checked =
        ini.readBool(kTfMain, "miAutoConnectATS_Checked", s.miAutoConnectATS_Checked);
    return s;
}

// A line break in the port name would split its entry in the line-based ini file. Only the rate in
// use is checked, since the other one does not reach the port.
void checkComPortSettings(const ComPortSettings& s) {
    if (s.Port.empty() || s.Port.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("the serial port needs a name of one line");
    if (s.effectiveBaudRate() < 1 || s.effectiveBaudRate() > kMaxBaudRate)
        throw std::invalid_argument("the baud rate must lie between 1 and " + std::to_string(kMaxBaudRate));
    if (s.DataBits < 5 || s.DataBits > 8)
        throw std::invalid_argument("the data bits must lie between 5 and 8");
    if (s.EventChar < 0 || s.EventChar > 255)
        throw std::invalid_argument("the event character must lie between 0 and 255");
}

void writeComPortSettings(cnst::IniFile& ini, const ComPortSettings& s) {
    // Comes before the first write, so an exception leaves the ini file as it was.
    checkComPortSettings(s);
    ini.writeString(kComPort, "Port", s.Port);
    // In custom mode the word takes the place of the plain rate. BaudRate is then not stored, and
    // reading the section again gives it the default 9600.
    if (s.UseCustomBaudRate) {
        ini.writeString(kComPort, "BaudRate", "Custom");
        ini.writeInt(kComPort, "CustomBaudRate", s.CustomBaudRate);
    } else {
        ini.writeInt(kComPort, "BaudRate", s.BaudRate);
        ini.writeInt(kComPort, "CustomBaudRate", s.CustomBaudRate);
    }
    ini.writeString(kComPort, "StopBits", std::string(nameOf(kStopBitsNames, s.Stop)));
    ini.writeInt(kComPort, "DataBits", s.DataBits);
    ini.writeString(kComPort, "Parity", std::string(nameOf(kParityNames, s.ParityMode)));
    ini.writeString(kComPort, "FlowControl", std::string(nameOf(kFlowNames, s.Flow)));
    ini.writeInt(kComPort, "EventChar", s.EventChar);
    ini.writeBool(kComPort, "DiscardNull", s.DiscardNull);
}

// "COM2" gives 2 and so /dev/ttyS1, as the device numbers start at 0; "com2" gives the same.
// "COM", "COM0" and "COMx" don't yield a number of at least 1 and are returned unchanged.
std::string serialDevicePath(std::string_view portName) {
    if (portName.size() > 3 && cnst::equalsIgnoringAsciiCase(portName.substr(0, 3), "COM")) {
        const auto number = parseInt(portName.substr(3));
        if (number && *number >= 1)
            return "/dev/ttyS" + std::to_string(*number - 1);
    }
    return std::string(portName);
}

} // namespace ats::links
