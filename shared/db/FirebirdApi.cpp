#include "shared/db/FirebirdApi.h"

#include <ibase.h>
#include <langinfo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <vector>

namespace ats::db::fb {

namespace {

struct CodeClass {
    long code;
    ErrorClass errorClass;
};

constexpr std::array kCodeClasses{
    CodeClass{isc_foreign_key, ErrorClass::ForeignKey},
    CodeClass{isc_unique_key_violation, ErrorClass::UniqueKey},
    CodeClass{isc_no_dup, ErrorClass::UniqueKey},
    CodeClass{isc_network_error, ErrorClass::LostConnection},
    CodeClass{isc_net_read_err, ErrorClass::LostConnection},
    CodeClass{isc_net_write_err, ErrorClass::LostConnection},
    CodeClass{isc_lost_db_connection, ErrorClass::LostConnection},
    CodeClass{isc_conn_lost, ErrorClass::LostConnection},
    CodeClass{isc_shutdown, ErrorClass::LostConnection},
    CodeClass{isc_att_shutdown, ErrorClass::LostConnection},
    CodeClass{isc_no_priv, ErrorClass::Security},
    CodeClass{isc_login, ErrorClass::Security},
    CodeClass{isc_check_constraint, ErrorClass::Check},
    // isc_not_valid (a required column left empty, SQL code -625) stays Other: the
    // error translation has its own message for it.
};

// Codes that only frame the real cause ("Dynamic SQL Error", "SQL error code = ...").
constexpr std::array kFramingCodes{static_cast<long>(isc_dsql_error), static_cast<long>(isc_sqlerr)};

long mainCode(const std::vector<long>& codes) {
    for (long code : codes)
        if (std::find(kFramingCodes.begin(), kFramingCodes.end(), code) == kFramingCodes.end())
            return code;
    return codes.empty() ? 0 : codes.front();
}

std::string formatMessage(Firebird::IStatus* status) {
    std::vector<char> buffer(4096);
    const unsigned length = util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
    return std::string(buffer.data(), std::min<std::size_t>(length, buffer.size()));
}

bool utf8Codeset() {
    const std::string_view codeset = ::nl_langinfo(CODESET);
    return codeset == "UTF-8" || codeset == "utf8";
}

// Firebird converts database and backup file names between the character set of the process's
// LC_CTYPE and UTF-8 (at its first use it fixes which). The names given here are the file system's,
// UTF-8; under the C locale (a program that never set its locale, a service started without LANG) it
// would refuse every name beyond ASCII. So LC_CTYPE becomes the environment's when that is UTF-8, else
// C.UTF-8, as Qt does for its own programs; a UTF-8 LC_CTYPE already set is kept.
void useUtf8FileNames() {
    if (utf8Codeset())
        return;
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "") != nullptr && utf8Codeset())
        return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && utf8Codeset())
        return;
    std::setlocale(LC_CTYPE, previous.c_str());
}

} // namespace

Firebird::IMaster* master() {
    static Firebird::IMaster* const instance = [] {
        useUtf8FileNames();
        return Firebird::fb_get_master_interface();
    }();
    return instance;
}

Firebird::IUtil* util() {
    return master()->getUtilInterface();
}

ErrorClass classify(std::span<const long> codes) {
    for (long code : codes) {
        const auto* found = std::find_if(kCodeClasses.begin(), kCodeClasses.end(),
                                         [code](const CodeClass& entry) { return entry.code == code; });
        if (found != kCodeClasses.end())
            return found->errorClass;
    }
    return ErrorClass::Other;
}

std::vector<long> errorCodes(const intptr_t* vector) {
    std::vector<long> codes;
    if (vector == nullptr)
        return codes;
    for (const intptr_t* item = vector; *item != isc_arg_end;) {
        const intptr_t kind = item[0];
        if (kind == isc_arg_gds)
            codes.push_back(static_cast<long>(item[1]));
        // Every argument is a pair except the counted string (kind, length, pointer).
        item += kind == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

int systemError(const intptr_t* vector) {
    if (vector == nullptr)
        return 0;
    for (const intptr_t* item = vector; *item != isc_arg_end;) {
        const intptr_t kind = item[0];
        if (kind == isc_arg_unix)
            return static_cast<int>(item[1]);
        if (kind == isc_arg_win32) {
            // A Windows server: the codes that mean the same as the errno values asked about.
            switch (item[1]) {
            case 2: // ERROR_FILE_NOT_FOUND
            case 3: // ERROR_PATH_NOT_FOUND
                return ENOENT;
            case 5: // ERROR_ACCESS_DENIED
                return EACCES;
            default:
                return 0;
            }
        }
        item += kind == isc_arg_cstring ? 3 : 2;
    }
    return 0;
}

DbError toDbError(Firebird::IStatus* status, std::string context) {
    const intptr_t* vector = status->getErrors();
    std::vector<long> codes = errorCodes(vector);
    const int sqlCode = static_cast<int>(isc_sqlcode(vector));
    DbError error(classify(codes), sqlCode, mainCode(codes), formatMessage(status), std::move(context));
    error.withDetails(std::move(codes), systemError(vector));
    return error;
}

ParameterBlock::ParameterBlock(unsigned kind, const unsigned char* initial, unsigned length) {
    m_builder = call("Creating a parameter block",
                     [&](auto* status) { return util()->getXpbBuilder(status, kind, initial, length); });
}

ParameterBlock::~ParameterBlock() {
    if (m_builder != nullptr)
        m_builder->dispose();
}

ParameterBlock& ParameterBlock::tag(unsigned char tag) {
    call("Filling a parameter block", [&](auto* status) { m_builder->insertTag(status, tag); });
    return *this;
}

ParameterBlock& ParameterBlock::integer(unsigned char tag, int value) {
    call("Filling a parameter block", [&](auto* status) { m_builder->insertInt(status, tag, value); });
    return *this;
}

ParameterBlock& ParameterBlock::bigInt(unsigned char tag, std::int64_t value) {
    call("Filling a parameter block", [&](auto* status) { m_builder->insertBigInt(status, tag, value); });
    return *this;
}

ParameterBlock& ParameterBlock::string(unsigned char tag, std::string_view value) {
    call("Filling a parameter block", [&](auto* status) {
        m_builder->insertBytes(status, tag, value.data(), static_cast<unsigned>(value.size()));
    });
    return *this;
}

const unsigned char* ParameterBlock::data() {
    return call("Reading a parameter block", [&](auto* status) { return m_builder->getBuffer(status); });
}

unsigned ParameterBlock::length() {
    return call("Reading a parameter block",
                [&](auto* status) { return m_builder->getBufferLength(status); });
}

} // namespace ats::db::fb

namespace ats::db {

bool isConcurrentUpdate(const DbError& error) noexcept {
    constexpr std::array kConflictCodes{static_cast<long>(isc_deadlock), static_cast<long>(isc_lock_conflict),
                                        static_cast<long>(isc_update_conflict)};
    const auto conflict = [&](long code) {
        return std::find(kConflictCodes.begin(), kConflictCodes.end(), code) != kConflictCodes.end();
    };
    return conflict(error.errorCode()) || std::any_of(error.codes().begin(), error.codes().end(), conflict);
}

} // namespace ats::db
