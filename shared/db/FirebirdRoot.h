#pragma once

#include <string>

namespace ats::db {

// Points the Firebird client library at the private engine root beside the
// program ("<programDir>/firebird") unless the environment already names one
// through FIREBIRD. Must run before the first call into the client library.
// Returns the root now in effect.
std::string useEmbeddedRootIfUnset(const std::string& programDir);

} // namespace ats::db
