/*
 * Decides which family may read an exchange type and finds the function that does it. On first use
 * builtFormats runs the registration function of each family, and these call add, which checks
 * every key against the fixed family table before it fills the entry. Afterwards find and
 * hasLayout look up the finished registry, which is handed out as const. Names and fallback
 * formats do not depend on registration; they come from the shared exchange catalogue.
 */
#include "collector/formats/FormatTable.h"

#include "shared/cnst/AtsCnst.h"

#include <stdexcept>
#include <string>

namespace ats::formats {

// Family units: one registration function each.
void registerPanasonicFormats(FormatRegistry& registry);
void registerSamsungFormats(FormatRegistry& registry);
void registerSiemensFormats(FormatRegistry& registry);
void registerDefinityLucentFormats(FormatRegistry& registry);
void registerNortelFormats(FormatRegistry& registry);
void registerEricssonFormats(FormatRegistry& registry);
void registerCoralFormats(FormatRegistry& registry);
void registerOtherFormats(FormatRegistry& registry);
void registerLgFormats(FormatRegistry& registry);
// Defined in KxTd500DbsFormats.cpp; it registers 14, 17, 18, 19, 26 and 61, exactly the keys that
// the table below gives to PanasonicTd500Dbs.
void registerKxTd500DbsFormats(FormatRegistry& registry);

namespace {

using F = FormatFamily;

// The position in the array is the exchange type, so the order must not change. If kFormatCount
// grows without a new row here, the code still compiles and the missing rows become the enumerator
// with value 0, PanasonicTdTa.
constexpr std::array<FormatFamily, kFormatCount> kFamilyOfKey = {
    F::PanasonicTdTa,          // 0
    F::PanasonicTdTa,          // 1
    F::PanasonicTdTa,          // 2
    F::PanasonicTdTa,          // 3
    F::Lg,                     // 4
    F::Other,                  // 5
    F::PanasonicTdTa,          // 6
    F::Siemens,                // 7
    F::Lg,                     // 8
    F::Lg,                     // 9
    F::Samsung,                // 10
    F::Samsung,                // 11
    F::CoralTelradNec,         // 12
    F::NortelMeridianMercator, // 13
    F::PanasonicTd500Dbs,      // 14
    F::Siemens,                // 15
    F::Samsung,                // 16
    F::PanasonicTd500Dbs,      // 17
    F::PanasonicTd500Dbs,      // 18
    F::PanasonicTd500Dbs,      // 19
    F::DefinityLucent,         // 20
    F::Lg,                     // 21
    F::Samsung,                // 22
    F::PanasonicTdTa,          // 23
    F::Samsung,                // 24
    F::NortelMeridianMercator, // 25
    F::PanasonicTd500Dbs,      // 26
    F::Other,                  // 27
    F::EricssonAlcatelPhilips, // 28
    F::Siemens,                // 29
    F::CoralTelradNec,         // 30
    F::NortelMeridianMercator, // 31
    F::Siemens,                // 32
    F::Lg,                     // 33
    F::Lg,                     // 34
    F::Lg,                     // 35
    F::CoralTelradNec,         // 36
    F::EricssonAlcatelPhilips, // 37
    F::Other,                  // 38
    F::EricssonAlcatelPhilips, // 39
    F::Other,                  // 40
    F::Other,                  // 41
    F::NortelMeridianMercator, // 42
    F::EricssonAlcatelPhilips, // 43
    F::Lg,                     // 44
    F::Siemens,                // 45
    F::DefinityLucent,         // 46
    F::DefinityLucent,         // 47
    F::Other,                  // 48
    F::Siemens,                // 49
    F::NortelMeridianMercator, // 50
    F::DefinityLucent,         // 51
    F::Other,                  // 52
    F::Siemens,                // 53
    F::PanasonicTdTa,          // 54
    F::CoralTelradNec,         // 55
    F::CoralTelradNec,         // 56
    F::Samsung,                // 57
    F::Samsung,                // 58
    F::CoralTelradNec,         // 59
    F::EricssonAlcatelPhilips, // 60
    F::PanasonicTd500Dbs,      // 61
    F::EricssonAlcatelPhilips, // 62
    F::DefinityLucent,         // 63
    F::PanasonicTdTa,          // 64
    F::Siemens,                // 65
    F::Siemens,                // 66
    F::Other,                  // 67
};

// Guards the lookups that have no result to give for an unknown key; 68, for example, is refused
// with the range 0..67 in the message.
void checkKey(int atsType) {
    if (!isFormatKey(atsType))
        throw std::out_of_range("exchange type " + std::to_string(atsType) +
                                " is not in the format table (0.." + std::to_string(kFormatCount - 1) + ")");
}

// The order of the calls does not affect the result, because a key belongs to one family and add
// refuses it from the others. A family whose call is left out here raises no error: its keys
// simply stay without a layout. An exception from add abandons the whole registry.
FormatRegistry buildFormats() {
    FormatRegistry registry;
    registerPanasonicFormats(registry);
    registerSamsungFormats(registry);
    registerSiemensFormats(registry);
    registerDefinityLucentFormats(registry);
    registerNortelFormats(registry);
    registerEricssonFormats(registry);
    registerCoralFormats(registry);
    registerOtherFormats(registry);
    registerLgFormats(registry);
    registerKxTd500DbsFormats(registry);
    return registry;
}

} // namespace

bool isFormatKey(int atsType) {
    return atsType >= 0 && atsType < kFormatCount;
}

FormatFamily familyOf(int atsType) {
    checkKey(atsType);
    // The subscript of std::array is not checked, and a negative key would turn into a huge index,
    // so checkKey has to come first.
    return kFamilyOfKey[static_cast<std::size_t>(atsType)];
}

const char* familyName(FormatFamily family) {
    // Without a default label, compilers that warn about unhandled enumerators can point out a
    // family added later without a name.
    switch (family) {
    case F::PanasonicTdTa:
        return "Panasonic KX-TD, KX-TDA and KX-TA";
    case F::Samsung:
        return "Samsung";
    case F::Siemens:
        return "Siemens";
    case F::Lg:
        return "LG";
    case F::PanasonicTd500Dbs:
        return "Panasonic KX-TD500 and DBS";
    case F::DefinityLucent:
        return "Definity and Lucent";
    case F::NortelMeridianMercator:
        return "Nortel Meridian and Mercator";
    case F::EricssonAlcatelPhilips:
        return "Ericsson, Alcatel and Philips";
    case F::CoralTelradNec:
        return "Coral, Telrad and NEC";
    case F::Other:
        return "Other";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "";
}

const char* formatName(int atsType) {
    checkKey(atsType);
    return cnst::exchangeType(atsType).settingsListName;
}

FallbackFormats fallbackFormats(int atsType) {
    checkKey(atsType);
    const cnst::ExchangeType& type = cnst::exchangeType(atsType);
    // The rules take a single character, so an empty catalogue separator becomes a space instead
    // of passing on the terminating zero.
    const char separator = type.dateSeparator[0] != '\0' ? type.dateSeparator[0] : ' ';
    // The two format strings are passed on as pointers into the catalogue's text, not as copies.
    return FallbackFormats{separator, type.dateFormat, type.timeFormat};
}

// The entry is written after all checks have passed, so a refused registration leaves the registry
// as it was.
void FormatRegistry::add(int atsType, FormatFamily family, LineFormat parse, bool setsUpDateTimeItself) {
    // Tested before familyOf, which would otherwise throw its own range message without saying
    // that a registration failed.
    if (!isFormatKey(atsType))
        throw std::logic_error("cannot register exchange type " + std::to_string(atsType) +
                               ": not in the table");
    // Registering 26 for Samsung, for instance, fails here because the table gives 26 to
    // PanasonicTd500Dbs.
    if (familyOf(atsType) != family)
        throw std::logic_error("cannot register exchange type " + std::to_string(atsType) +
                               " for the family " + familyName(family) + ": the table gives it to " +
                               familyName(familyOf(atsType)));
    FormatEntry& entry = m_entries[static_cast<std::size_t>(atsType)];
    if (entry.parse != nullptr)
        throw std::logic_error("exchange type " + std::to_string(atsType) + " is registered twice");
    // A null layout has to be refused because a null parse marks a free entry: find would report
    // the key as not built, and a second registration would go unnoticed.
    if (parse == nullptr)
        throw std::logic_error("exchange type " + std::to_string(atsType) + " registered without a layout");
    entry = FormatEntry{parse, setsUpDateTimeItself};
}

// Unlike familyOf, this answers a key outside the table with null instead of an exception. The
// pointer refers into the registry and is valid as long as the registry lives.
const FormatEntry* FormatRegistry::find(int atsType) const {
    if (!isFormatKey(atsType))
        return nullptr;
    const FormatEntry& entry = m_entries[static_cast<std::size_t>(atsType)];
    return entry.parse != nullptr ? &entry : nullptr;
}

const FormatRegistry& builtFormats() {
    // Built once, on the first call, with the initialization guarded by the language against
    // concurrent callers. If building throws, the exception reaches the caller and the next call
    // tries again.
    static const FormatRegistry registry = buildFormats();
    return registry;
}

bool hasLayout(int atsType) {
    // A key outside 0..67 gives false here, so callers need no range check of their own.
    return builtFormats().find(atsType) != nullptr;
}

} // namespace ats::formats
