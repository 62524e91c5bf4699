// A web reader that paces how often it looks at its request: when the last 0.2 s brought more than
// MaxBytesPerSecond, it waits longer before the next look. The transfer itself is not slowed and the
// request has no time limit of its own; the attempt stops looking once past Deadline (the request is then
// aborted). http and https only, as the web reader.
#pragma once

#include "engine/net/WebRequest.h"
#include "launcher/HybridDataReader.h"

#include <cstdint>

namespace ZorvaHybrid {

class HybridWebDataReaderLimitSpeed : public HybridDataReader {
public:
    HybridWebDataReaderLimitSpeed(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                                  float timeout, bool checkInput, int32_t maxBytesPerSecond);

    int32_t MaxBytesPerSecond() const { return maxBytesPerSecond_; }
    // Seconds of extra wait per byte above the rate: 0.2 / MaxBytesPerSecond.
    float ExceedBytesToSecond() const { return exceedBytesToSecond_; }
    uint64_t LastDownloadedBytes() const { return lastDownloadedBytes_; }
    std::string LogTag() const override { return "HybridWebDataReaderLimitSpeed"; }

protected:
    engine::Routine DoLoadFile() override;

private:
    int32_t maxBytesPerSecond_;
    float exceedBytesToSecond_;
    uint64_t lastDownloadedBytes_ = 0;
};

} // namespace ZorvaHybrid
