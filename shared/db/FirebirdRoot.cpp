/*
 * Picks the Firebird engine root, treating an empty FIREBIRD as unset; programDir "/opt/app" gives
 * "/opt/app/firebird", an empty one the relative "firebird".
 */
#include "shared/db/FirebirdRoot.h"

#include <cstdlib>

namespace ats::db {

std::string useEmbeddedRootIfUnset(const std::string& programDir) {
    if (const char* given = std::getenv("FIREBIRD"); given != nullptr && *given != '\0')
        return given;
    std::string root = programDir;
    if (!root.empty() && root.back() != '/')
        root += '/';
    root += "firebird";
    ::setenv("FIREBIRD", root.c_str(), 1);
    return root;
}

} // namespace ats::db
