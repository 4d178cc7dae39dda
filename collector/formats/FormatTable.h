#pragma once

// The table of the 68 exchange line formats: which family unit lays out each key, the fallback date and
// time formats (from the shared exchange catalogue) and the layouts that the family units register.

#include "collector/formats/FormatContext.h"
#include "collector/formats/ParseResult.h"

#include <array>
#include <string>

namespace ats::formats {

inline constexpr int kFormatCount = 68;

// The family units; each lays out the keys that the table assigns to it.
enum class FormatFamily {
    PanasonicTdTa,          // Panasonic KX-TD, KX-TDA and KX-TA
    Samsung,                // Samsung
    Siemens,                // Siemens
    Lg,                     // LG
    PanasonicTd500Dbs,      // Panasonic KX-TD500 and DBS
    DefinityLucent,         // Definity and Lucent
    NortelMeridianMercator, // Nortel Meridian and Mercator
    EricssonAlcatelPhilips, // Ericsson, Alcatel and Philips
    CoralTelradNec,         // Coral, Telrad and NEC
    Other,                  // other exchanges
};

bool isFormatKey(int atsType);
// Throws std::out_of_range outside 0..67.
FormatFamily familyOf(int atsType);
const char* familyName(FormatFamily family);
// The name under which the format table and the settings list show the key.
const char* formatName(int atsType);

struct FallbackFormats {
    char dateSeparator;
    const char* dateFormat;
    const char* timeFormat;
};
// Throws std::out_of_range outside 0..67.
FallbackFormats fallbackFormats(int atsType);

// Reads one line of an exchange type; the line is the format's own copy to repair in place.
using LineFormat = ParseResult (*)(FormatContext& context, std::string line);

struct FormatEntry {
    LineFormat parse = nullptr;
    // The few formats that set up the date and time rules later than at their start do it themselves.
    bool setsUpDateTimeItself = false;
};

class FormatRegistry final {
public:
    // Throws std::logic_error for a key outside the table, a key of another family or a key registered twice.
    void add(int atsType, FormatFamily family, LineFormat parse, bool setsUpDateTimeItself = false);
    // Null when the key's layout is not built.
    const FormatEntry* find(int atsType) const;

private:
    std::array<FormatEntry, kFormatCount> m_entries{};
};

// The layouts of every family unit, registered once.
const FormatRegistry& builtFormats();

// True when a family unit has registered the key's layout, so its lines can be read. The one place
// that tells which exchange types the collector can take.
bool hasLayout(int atsType);

} // namespace ats::formats
