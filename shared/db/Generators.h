#pragma once

#include "shared/db/DbError.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ats::db {

class Transaction;

// Generator (sequence) names cannot be bound parameters, so they are checked to be
// plain identifiers before they go into a statement: a letter, then letters,
// digits, '_' or '$', at most 31 characters. Anything else throws DbError.
bool isPlainIdentifier(std::string_view name);

// The generator's current value.
std::int64_t generatorValue(Transaction& transaction, std::string_view name);
// Advances the generator by step and returns the new value.
std::int64_t nextGeneratorValue(Transaction& transaction, std::string_view name, std::int64_t step = 1);
// Sets the generator so that its current value is value (the next one is value + 1).
void setGeneratorValue(Transaction& transaction, std::string_view name, std::int64_t value);

} // namespace ats::db
