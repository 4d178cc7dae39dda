// Loads the built module the way the engine does and calls through the exported names.
#include "UdfTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class RingUdfModule : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol while loading, so an unresolved one fails here and not at
        // some later call. RTLD_LOCAL keeps the exports out of the global scope; the tests reach
        // them through the handle.
        m_handle = dlopen(RINGUDF_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown runs even after a failed assertion in SetUp, when there is no handle to close.
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    // Nothing checks F against the real function, so the caller must spell the signature exactly
    // and test for null before calling.
    template <typename F> F* entry(const char* name) { return reinterpret_cast<F*>(dlsym(m_handle, name)); }

    void* m_handle = nullptr;
};

TEST_F(RingUdfModule, ExportsEveryEntryPoint) {
    for (const char* name : {"TimeToSeconds", "TimeToRoundMinutes", "SecondsToTimeString", "TimeHourArray",
                             "DateToPeriodDate", "Sign", "FormatPhone", "SummaLog"}) {
        EXPECT_NE(dlsym(m_handle, name), nullptr) << name;
    }
}

TEST_F(RingUdfModule, KeepsItsInternalsHidden) {
    // The mangled name of ringconsts::HourBands; finding it would mean the module exports more
    // than its entry points.
    EXPECT_EQ(dlsym(m_handle, "_ZN10ringconsts9HourBandsE"), nullptr);
}

TEST_F(RingUdfModule, PricesACallThroughTheExport) {
    using SummaLogFn =
        double(const ISC_TIME*, const double*, const double*, const ISC_LONG*, const ISC_LONG*);
    auto* summaLog = entry<SummaLogFn>("SummaLog");
    ASSERT_NE(summaLog, nullptr);
    const ISC_TIME duration = udftest::hms(0, 2, 15);
    const double price = 1.5, fee = 0;
    const ISC_LONG type = 0, free = 10;
    // 2:15 with 10 uncounted seconds is three minutes, and 3 * 1.5 = 4.5.
    EXPECT_DOUBLE_EQ(summaLog(&duration, &price, &fee, &type, &free), 4.5);

    using FormatPhoneFn = char*(const char*);
    auto* formatPhone = entry<FormatPhoneFn>("FormatPhone");
    ASSERT_NE(formatPhone, nullptr);
    EXPECT_EQ(udftest::textOf(udftest::EngineText(formatPhone("1234567"))), "123-45-67");
}

} // namespace
