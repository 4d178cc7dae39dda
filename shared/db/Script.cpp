/*
 * Cuts SQL scripts into single statements and runs them. splitScript walks the text once, taking
 * comments and quoted parts whole so that a terminator inside them is not seen. Its lambda finish
 * ends each statement and also carries out SET TERM by replacing the terminator the scan looks for
 * next. runScript skips the isql commands, turns COMMIT into a call on the transaction and
 * prepares each remaining statement just before it runs, so that it can use what earlier ones
 * created.
 */
#include "shared/db/Script.h"

#include "shared/cnst/Text.h"
#include "shared/db/DbError.h"
#include "shared/db/Statement.h"
#include "shared/db/Transaction.h"

#include <array>
#include <cctype>

namespace ats::db {

namespace {

using cnst::isBlankChar;

// The words of a statement, upper-cased (enough to recognise commands).
std::vector<std::string> words(std::string_view text, std::size_t limit) {
    std::vector<std::string> result;
    std::size_t i = 0;
    while (i < text.size() && result.size() < limit) {
        while (i < text.size() && isBlankChar(text[i]))
            ++i;
        std::string word;
        while (i < text.size() && !isBlankChar(text[i]))
            word += cnst::upperAscii(text[i++]);
        if (!word.empty())
            result.push_back(std::move(word));
    }
    return result;
}

// The new terminator when statement is "SET TERM x", otherwise empty.
std::string newTerminator(std::string_view statement) {
    // Four words are asked for so that a longer statement shows as four and is not taken for SET
    // TERM.
    const std::vector<std::string> parts = words(statement, 4);
    if (parts.size() != 3 || parts[0] != "SET" || parts[1] != "TERM")
        return {};
    // Keep the terminator's own spelling (it may contain letters).
    const std::string_view rest = cnst::trimmedView(statement);
    // The word after the last blank is the terminator: "SET TERM ^" gives "^".
    return std::string(cnst::trimmedView(rest.substr(rest.find_last_of(" \t\r\n") + 1)));
}

} // namespace

std::vector<std::string> splitScript(std::string_view script) {
    std::vector<std::string> statements;
    std::string terminator = ";";
    std::string current;
    // Turns true at the first character that is neither blank nor part of a comment.
    bool hasContent = false;

    auto finish = [&] {
        const std::string_view text = cnst::trimmedView(current);
        if (hasContent && !text.empty()) {
            if (std::string changed = newTerminator(text); !changed.empty())
                terminator = std::move(changed);
            else
                statements.emplace_back(text);
        }
        current.clear();
        hasContent = false;
    };

    std::size_t i = 0;
    while (i < script.size()) {
        const char c = script[i];
        // Comments are matched before quotes, so an apostrophe inside a comment opens no text.
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            const std::size_t end = script.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? script.size() : end;
            if (hasContent)
                current.append(script.substr(i, stop - i));
            i = stop;
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            // An unclosed comment runs to the end of the script.
            const std::size_t end = script.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? script.size() : end + 2;
            if (hasContent)
                current.append(script.substr(i, stop - i));
            else
                current += ' ';
            i = stop;
        } else if (c == '\'' || c == '"') {
            // A quoted text or name runs to the next lone quote; a doubled one is part of it.
            std::size_t j = i + 1;
            while (j < script.size()) {
                if (script[j] == c) {
                    if (j + 1 < script.size() && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j equals the script's size, and min keeps stop within it.
            const std::size_t stop = std::min(j + 1, script.size());
            current.append(script.substr(i, stop - i));
            hasContent = true;
            i = stop;
        } else if (script.compare(i, terminator.size(), terminator) == 0) {
            // finish() may change the terminator: step over the one that ended the statement.
            i += terminator.size();
            finish();
        } else {
            current += c;
            if (!isBlankChar(c))
                hasContent = true;
            ++i;
        }
    }
    finish();
    return statements;
}

bool isSessionCommand(std::string_view statement) {
    static constexpr std::array kCommands{"AUTODDL",       "BAIL",   "BLOBDISPLAY", "COUNT", "ECHO",
                                          "HEADING",       "LIST",   "NAMES",       "PLAN",  "PLANONLY",
                                          "STATS",         "TIME",   "WARNINGS",    "WIDTH", "ROWCOUNT",
                                          "SQLDA_DISPLAY", "EXPLAIN"};
    const std::vector<std::string> parts = words(statement, 3);
    // Other SET statements, such as SET GENERATOR, match nothing below and go to the server.
    if (parts.size() < 2 || parts[0] != "SET")
        return false;
    if (parts[1] == "SQL" && parts.size() > 2 && parts[2] == "DIALECT")
        return true;
    for (const char* command : kCommands)
        if (parts[1] == command)
            return true;
    return false;
}

void runScript(Transaction& transaction, std::string_view script) {
    for (const std::string& text : splitScript(script)) {
        if (isSessionCommand(text))
            continue;
        // Three words are read so that a longer form, such as COMMIT WORK RETAIN, is told apart
        // and sent to the server. parts[0] exists because splitScript returns no blank statements.
        const std::vector<std::string> parts = words(text, 3);
        if (parts.size() <= 2 && parts[0] == "COMMIT" && (parts.size() == 1 || parts[1] == "WORK")) {
            transaction.commit();
            continue;
        }
        // Lives for one pass of the loop, so it is destroyed before a later COMMIT ends the
        // transaction.
        Statement statement(transaction, text);
        statement.execute();
    }
}

} // namespace ats::db
