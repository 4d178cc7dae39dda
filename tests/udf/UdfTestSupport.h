#pragma once

#include <ibase.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace udftest {

// Engine TIME value of h:m:s and a number of 1/10000 seconds.
constexpr ISC_TIME hms(unsigned h, unsigned m, unsigned s, unsigned fraction = 0) {
    return ((h * 60 + m) * 60 + s) * 10000 + fraction;
}

// Owns a text result of the library the way the engine does: the library allocated it
// through ib_util_malloc, which outside the engine is the C heap.
struct FreeText {
    void operator()(char* p) const { std::free(p); }
};
using EngineText = std::unique_ptr<char, FreeText>;

inline std::string textOf(const EngineText& text) {
    return text ? std::string(text.get()) : std::string("<null>");
}

} // namespace udftest
