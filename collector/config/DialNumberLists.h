#pragma once

// The two number lists that the database applies when it stores a call: numbers never stored
// (SKIP_DIAL_NUMBER) and numbers rewritten (CONVERT_DIAL_NUMBER). Rows are read in the read
// transaction and written in the write transaction, each change committed at once. Texts are cp1251;
// an empty text is stored as NULL and a NULL reads as an empty text.
//
// Database failures (a duplicate, a required field left empty) come as db::DbError with the write
// transaction rolled back; the caller hands them to the error translation.

#include "shared/db/Transaction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ats::config {

struct SkipDialNumber {
    std::int64_t ID_SKIP_DIAL_NUMBER = 0;
    std::string DIAL_NUMBER;

    bool operator==(const SkipDialNumber&) const = default;
};

// How a rule finds the original digits in a number (FLAG_CONVERT).
inline constexpr int kConvertAtStart = 0;
inline constexpr int kConvertAnywhere = 1;

struct ConvertDialNumber {
    std::int64_t ID_CONVERT_DIAL_NUMBER = 0;
    std::string DIAL_NUMBER_MASK_ORIGINAL; // required
    std::string DIAL_NUMBER_MASK_CONVERT;
    std::string CO; // empty: any line
    int FLAG_CONVERT = kConvertAtStart;
    std::optional<int> FLAG_DIRECTION; // -1 any call, 0 outgoing, 1 incoming; none: any

    bool operator==(const ConvertDialNumber&) const = default;
};

// The texts of the pick lists of the conversion grid (UTF-8, shown only).
inline constexpr std::array<std::pair<int, std::string_view>, 2> kFlagConvertNames{{
    {kConvertAtStart, "в начале"},
    {kConvertAnywhere, "в середине"},
}};
inline constexpr std::array<std::pair<int, std::string_view>, 3> kFlagDirectionNames{{
    {-1, "любой"},
    {0, "исходящий"},
    {1, "входящий"},
}};

// Rows "order by dial_number" (the conversion rules by their original digits).
std::vector<SkipDialNumber> listSkipDialNumbers(db::Transaction& read);
std::vector<ConvertDialNumber> listConvertDialNumbers(db::Transaction& read);

// Takes the key from the generator before the row is posted and returns it; the row's own key is
// ignored.
std::int64_t insertSkipDialNumber(db::Transaction& write, const SkipDialNumber& row);
std::int64_t insertConvertDialNumber(db::Transaction& write, const ConvertDialNumber& row);

// Writes only the columns in which after differs from before; nothing when none does. Both must
// carry the same key (std::invalid_argument otherwise).
void updateSkipDialNumber(db::Transaction& write, const SkipDialNumber& before, const SkipDialNumber& after);
void updateConvertDialNumber(db::Transaction& write, const ConvertDialNumber& before,
                             const ConvertDialNumber& after);

void deleteSkipDialNumber(db::Transaction& write, std::int64_t id);
void deleteConvertDialNumber(db::Transaction& write, std::int64_t id);

} // namespace ats::config
