#pragma once

// The settings of the live link to the exchange as the collector's ini file keeps them: the Telnet
// session, the serial port, the strings sent after opening and before closing, and the data-absence
// reconnect. Text values are code page 1251 bytes.

#include "shared/cnst/IniFile.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ats::links {

// Which link the connect command, auto-connect and the reconnects use: [ATS] LinkType.
enum class LinkKind { Telnet, Serial };

inline constexpr std::string_view kLinkTypeTelnet = "Telnet";
inline constexpr std::string_view kLinkTypeSerial = "Serial";

struct TelnetSettings {
    std::string Host = "127.0.0.1";
    int Port = 23;
    // Sent after connecting, for exchange types 6, 54 and 64 only.
    std::string UserName;
    // The answer to the exchange's "ENTER PASSWORD" prompt. Kept scrambled in the ini file; never logged.
    std::string Password;
    // How long one connection attempt may take before it counts as failed.
    int ConnectTimeoutSeconds = 15;
};

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };
enum class FlowControl { None, Hardware, Software };

// [ComPort]. Defaults are those of a fresh installation: COM2, 9600 baud, 8 data bits, odd parity,
// one stop bit, hardware (CTS/RTS) flow control, DTR on.
struct ComPortSettings {
    // "COM1".."COMn" (mapped to /dev/ttyS0..) or a full device path.
    std::string Port = "COM2";
    // The rate used when BaudRate is "Custom" in the file.
    int BaudRate = 9600;
    int CustomBaudRate = 0;
    bool UseCustomBaudRate = false;
    StopBits Stop = StopBits::One;
    int DataBits = 8;
    Parity ParityMode = Parity::Odd;
    FlowControl Flow = FlowControl::Hardware;
    // Kept for the file's sake; the collector only uses received characters.
    int EventChar = 0;
    // Drop NUL characters from what the port receives.
    bool DiscardNull = false;

    int effectiveBaudRate() const { return UseCustomBaudRate ? CustomBaudRate : BaudRate; }
};

// The six strings of one group: "<base>", "<base>1" .. "<base>5", in this order.
using LinkStrings = std::array<std::string, 6>;

struct LinkSettings {
    LinkKind linkType = LinkKind::Telnet;
    TelnetSettings telnet;
    ComPortSettings comPort;
    LinkStrings sendAfterOpen;   // [ATS] SendStringAfterPortOpen ...
    LinkStrings sendBeforeClose; // [ATS] SendStringBeforePortClose ...
    bool psTransmitChar = false;
    int psReconnectToATSWhenDataAbsent = 0; // minutes, 0 switches the reconnect off
    bool psReconnectToATSWhenDataAbsent_WriteInATSLog = true;
    bool psReconnectToATSWhenDataAbsent_SendEmail = false;
    bool miAutoConnectATS_Checked = false;
};

// Reads every link setting; missing keys give the defaults. A Telnet password found in plain text is
// rewritten scrambled at once (the file is saved readable by its owner only). Values the reader does
// not understand give the default and a line in problems (when given) naming the key and the value.
LinkSettings readLinkSettings(cnst::IniFile& ini, std::vector<std::string>* problems = nullptr);

// Reads [ComPort]; see ComPortSettings.
ComPortSettings readComPortSettings(const cnst::IniFile& ini, std::vector<std::string>* problems = nullptr);

// Throws std::invalid_argument, naming the value, for settings no port can take.
void checkComPortSettings(const ComPortSettings& settings);
// Writes [ComPort] in the form readComPortSettings reads, after checkComPortSettings.
void writeComPortSettings(cnst::IniFile& ini, const ComPortSettings& settings);

// The device behind a port name: "COMn" becomes /dev/ttyS(n-1); anything else is taken as it stands.
std::string serialDevicePath(std::string_view portName);

} // namespace ats::links
