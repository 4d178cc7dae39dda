#pragma once

#include "shared/db/DbError.h"

#include <string>
#include <string_view>
#include <vector>

namespace ats::db {

class Transaction;

// Cuts an SQL script into statements the way isql reads it: the terminator is ';'
// until a "SET TERM x ;" statement changes it (those statements are consumed, not
// returned); terminators inside '...' and "..." (with doubled quotes as escapes),
// "-- ..." line comments and "/* ... */" block comments do not count. Comments
// before a statement are dropped, those inside it are kept. The statements come
// back trimmed and without their terminator; a last statement may lack one.
std::vector<std::string> splitScript(std::string_view script);

// True for the isql session commands that are no SQL ("SET AUTODDL", "SET NAMES",
// "SET SQL DIALECT", ...) and that runScript therefore skips.
bool isSessionCommand(std::string_view statement);

// Runs the statements of a script one by one in the given transaction. "COMMIT"
// (or "COMMIT WORK") in the script commits the transaction, which then starts again
// for what follows, so that DDL can be used further down; otherwise the caller
// decides whether to commit. A failing statement throws DbError naming it.
void runScript(Transaction& transaction, std::string_view script);

} // namespace ats::db
