#pragma once

#include "shared/db/DbError.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ats::errors {

// What kind of box a message is shown in.
enum class MessageKind { Error, Warning, Information };

struct UserMessage {
    std::string text; // UTF-8; converted to the window's text where it is shown
    MessageKind kind = MessageKind::Error;
};

// What happens to the operation once the boxes are shown.
enum class Afterwards {
    SilentAbort, // the operation is abandoned quietly; the caller only cleans up
    PassOn,      // the error goes on unchanged to the operation's own handling
};

struct Translation {
    std::vector<UserMessage> boxes; // in the order they are shown; empty when nothing is shown
    Afterwards afterwards = Afterwards::SilentAbort;
};

struct TranslationOptions {
    bool technicalInfo = false;       // the "TM" switch of the command line
    bool restoringConnection = false; // the collector is bringing a lost connection back
    // Replaces a built-in text by the language file's text under the given key, when it has one.
    std::function<std::optional<std::string>(const std::string& key)> languageText;
};

// Turns a database error into what the user is told and what happens next.
Translation translateDbError(const db::DbError& error, const TranslationOptions& options);

// An error that is no database error (or no error at all) passes on unchanged.
Translation translateOtherError();

// A routine called a function of a library the server could not load: the module is missing from
// the server's UDF folder (or not allowed there). Decided by the error codes.
bool isMissingLibrary(const db::DbError& error);
// What to do about it, under the language key kMissingLibraryKey.
inline constexpr const char* kMissingLibraryKey = "RSTariffLibraryMissing";
inline constexpr const char* kMissingLibraryText =
    "Сервер базы данных не может загрузить библиотеку тарификации ringudf: положите ringudf.so в папку UDF "
    "сервера (это делает scripts/install-server).";

// True when the argument list holds the "TM" switch ("-", "/" or "\" prefix, any case).
bool hasTechnicalInfoSwitch(const std::vector<std::string>& arguments);

} // namespace ats::errors
