// Arbitrary bytes through the intake's live path and the parser, for every exchange type, with a store
// that keeps nothing. The first byte picks how the rest is cut into chunks. ATS_FUZZ_TYPES (for example
// "8,9,33") narrows the run to the listed types.

#include "collector/formats/AtsLineParser.h"
#include "collector/intake/Intake.h"
#include "collector/intake/IntakeStore.h"
#include "collector/logs/TextLogs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ats;

class NullStore final : public intake::IntakeStore {
public:
    void store(const formats::CallRecord&) override {}
    bool databaseConnected() const override { return true; }
    formats::TransferredCall lastTransferredCall(std::string_view) override { return {}; }
    void diagnostic(std::string_view, std::string_view) override {}
    void warning(std::string_view) override {}
    void beep() override {}
    void processEvents() override {}
    void setTarget(Target) override {}
    void beginFile() override {}
    void commitFile() override {}
    std::string rollbackFile() noexcept override { return {}; }
    bool fileTransactionActive() const override { return false; }
};

logs::LogSettings silentLogs() {
    logs::LogSettings settings;
    settings.psWrite_ATS_Log = false;
    settings.psWrite_ATS_bad_Log = false;
    settings.Test_ComPort = false;
    return settings;
}

constexpr int kTypes = 70; // the 68 types and two beyond

// The types of ATS_FUZZ_TYPES, or all of them.
std::vector<int> fuzzedTypes() {
    std::vector<int> types;
    if (const char* listed = std::getenv("ATS_FUZZ_TYPES")) {
        std::istringstream in(listed);
        for (std::string item; std::getline(in, item, ',');)
            types.push_back(std::stoi(item));
    }
    if (types.empty()) {
        for (int type = 0; type < kTypes; ++type)
            types.push_back(type);
    }
    return types;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static NullStore store;
    static logs::TextLogs textLogs(std::filesystem::temp_directory_path().string(), silentLogs());
    static intake::Intake intake(store, textLogs, [] { return formats::Date{2026, 6, 15}; });
    static formats::AtsLineParser parser(store, [] { return formats::Date{2026, 6, 15}; });
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    static const std::vector<int> types = fuzzedTypes();
    for (const int type : types) {
        intake.setExchangeType(type);
        intake.resetLineBuffer();
        for (std::size_t at = 0; at < bytes.size(); at += chunk)
            intake.ReceiveChunk(bytes.substr(at, chunk));
        intake.ReceiveChunk("\r");
        parser.ParseAtsLine(bytes, (data[0] & 0x80) != 0, type);
    }
    return 0;
}
