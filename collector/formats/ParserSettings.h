#pragma once

// The settings that the exchange line parser reads for every line. The collector's configuration loads
// and edits them; the parser always uses the values current at the time of the line.

#include <string>

namespace ats::formats {

struct ParserSettings {
    // [ATS] DateSeparatorInLog: its first character after trimming; blank: the format's fallback.
    std::string DateSeparatorInLog;
    // [ATS] DateFormatInLog, e.g. "dd.mm.yy"; empty: the format's fallback.
    std::string DateFormatInLog;
    // [ATS] TimeFormatInLog; empty: the format's fallback.
    std::string TimeFormatInLog;
    // [TfMain] switches of the main menu.
    bool miIncludeIncomingCall_Checked = true;
    bool miIncludeNotAnsweredCall_Checked = true;
    bool miMakeBeep_Checked = false;
    // [ProgramSettings] calls shorter than this many seconds are not stored.
    int psMinDurationCall = 0;
    // [ProgramSettings] write the diagnostic logs test_before_writetodb*.log and test_after_writetodb.log.
    bool psTest_WriteToDB = false;
    // [ATS] column layout variants of Meridian-1 (variant 2) and Siemens HiPath 3000 / 3750.
    bool Meridian_V2_Format1 = false;
    bool HiPath3000_Format1 = false;
    // [ProgramSettings] folder of the per-call files of Panasonic KX-TD1232 (P231C); empty: none.
    std::string psWriteEveryCallIntoUniqueFile;
};

} // namespace ats::formats
