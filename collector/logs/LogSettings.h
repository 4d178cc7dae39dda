#pragma once

#include <string>

namespace ats::logs {

// The switches and places of the text logs, as the collector's configuration reads them
// ([ProgramSettings] and [ATS] of the ini file). Defaults are those of a fresh installation. The
// places are code page 1251 text, as the ini file holds them.
struct LogSettings {
    // Mirror live lines and link notices into the ats log (and its additional copy).
    bool psWrite_ATS_Log = true;
    // A second file that receives every ats log line; empty for none. A relative path is taken
    // relative to the program folder.
    std::string psWrite_ATS_Log_Addition;
    // Naming scheme of the ats log: 0 "ats.log", 1 "atsYYYYMMDD.log", 2 "atsYYYYMM.log", 3 "atsYYYY.log".
    int psWrite_ATS_Log_Format = 0;
    // Folder of the ats log; empty means the program folder (taken and kept at the first write).
    std::string psWrite_ATS_Log_Dir;
    // Mirror live lines the parser did not take into "ats_bad.log".
    bool psWrite_ATS_bad_Log = true;
    // [ATS] Test_ComPort: append every received chunk, as it came, to "test_comport.log".
    bool Test_ComPort = false;
    // Parser diagnostics ("test_before_writetodb1.log" and the like).
    bool psTest_WriteToDB = false;
};

} // namespace ats::logs
