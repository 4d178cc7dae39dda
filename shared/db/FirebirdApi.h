#pragma once

// Thin helpers over the Firebird client library's object interface, shared by the
// classes of this folder. Everything that fails here leaves as ats::db::DbError.

#include "shared/db/DbError.h"

#include <firebird/Interface.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ats::db::fb {

// Firebird's master interface. Its first call makes the process's LC_CTYPE a UTF-8 one unless it is
// already, so that Firebird takes file names as the file system names them (UTF-8).
Firebird::IMaster* master();
Firebird::IUtil* util();

// Classifies a failure by the error codes of its status vector (first code that
// names a class wins).
ErrorClass classify(std::span<const long> codes);

// The gds codes of a status vector, in order, without their arguments.
std::vector<long> errorCodes(const intptr_t* vector);
// The operating system's error number in a status vector as errno (a Windows code is mapped to the
// errno of the same meaning where one is asked about); 0 when there is none.
int systemError(const intptr_t* vector);

// Turns a failed status into a DbError; context names the operation that failed.
DbError toDbError(Firebird::IStatus* status, std::string context);

// A throwing status wrapper that disposes its status object.
class Status final {
public:
    Status() : m_wrapper(master()->getStatus()) {}
    ~Status() { m_wrapper.dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::ThrowStatusWrapper* get() noexcept { return &m_wrapper; }

private:
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Runs one call of the client library; its failure becomes a DbError naming context.
template <typename Call>
auto call(std::string_view context, Call&& fn)
    -> decltype(fn(std::declval<Firebird::ThrowStatusWrapper*>())) {
    Status status;
    try {
        return fn(status.get());
    } catch (const Firebird::FbException& failure) {
        throw toDbError(failure.getStatus(), std::string(context));
    }
}

// Releases an interface whose closing call failed (those calls free the object
// only when they succeed). Never throws.
template <typename Interface> void releaseQuietly(Interface*& object) noexcept {
    if (object != nullptr) {
        object->release();
        object = nullptr;
    }
}

// Ends an interface with its closing call (close, free, cancel, rollback, detach), where
// nobody is left to hear of a failure: a failed call means the connection is already
// gone, and the object is only released. Never throws.
template <typename Interface, typename End> void endQuietly(Interface*& object, End&& end) noexcept {
    if (object == nullptr)
        return;
    Status status;
    try {
        end(object, status.get());
        object = nullptr;
    } catch (const Firebird::FbException&) {
        // Released below.
    }
    releaseQuietly(object);
}

// Parameter blocks (DPB, TPB, SPB) built with the library's own builder.
class ParameterBlock final {
public:
    ParameterBlock(unsigned kind, const unsigned char* initial = nullptr, unsigned length = 0);
    ~ParameterBlock();
    ParameterBlock(const ParameterBlock&) = delete;
    ParameterBlock& operator=(const ParameterBlock&) = delete;

    ParameterBlock& tag(unsigned char tag);
    ParameterBlock& integer(unsigned char tag, int value);
    ParameterBlock& bigInt(unsigned char tag, std::int64_t value);
    ParameterBlock& string(unsigned char tag, std::string_view value);

    const unsigned char* data();
    unsigned length();

private:
    Firebird::IXpbBuilder* m_builder = nullptr;
};

} // namespace ats::db::fb
