#pragma once

#include "collector/formats/ParserHost.h"

#include <string>

namespace ats::intake {

// The parser's host as the intake drives it: besides storing calls it keeps the transaction of a file
// import apart from the live lines. setTarget() picks where the calls of the next line go: Live calls
// are committed one by one, File calls wait in the import's transaction for commitFile or rollbackFile.
class IntakeStore : public formats::ParserHost {
public:
    enum class Target { Live, File };

    virtual void setTarget(Target target) = 0;
    virtual void beginFile() = 0;
    virtual void commitFile() = 0;
    // Never throws; returns the reason when the roll back failed (the connection is gone, for instance).
    virtual std::string rollbackFile() noexcept = 0;
    virtual bool fileTransactionActive() const = 0;
};

} // namespace ats::intake
