// Reads a whole local file on a pool task; the main thread looks at the task once per frame.
// A missing or unreadable file gives an attempt without outcome.
#pragma once

#include "launcher/HybridDataReader.h"

namespace ZorvaHybrid {

class HybridLocalDataReader : public HybridDataReader {
public:
    HybridLocalDataReader(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                          float timeout, bool checkInput);

    std::string LogTag() const override { return "HybridLocalDataReader"; }

protected:
    engine::Routine DoLoadFile() override;
};

} // namespace ZorvaHybrid
