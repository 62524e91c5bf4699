// Reads a URL (or a local path, as the engine's web request does) with an engine GET per attempt.
// The request's own time limit is Timeout rounded to whole seconds, halves up; any result but success
// (connection error, HTTP error status, bad data, an answer longer than maxBytes) gives an attempt without
// outcome. With maxBytes the transfer stops as soon as the answer passes it, and nothing of it is kept.
#pragma once

#include "engine/net/WebRequest.h"
#include "launcher/HybridDataReader.h"

namespace ZorvaHybrid {

class HybridWebDataReader : public HybridDataReader {
public:
    HybridWebDataReader(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                        float timeout, bool checkInput, std::optional<uint64_t> maxBytes = std::nullopt);

    const std::optional<uint64_t>& MaxBytes() const { return maxBytes_; }

    std::string LogTag() const override { return "HybridWebDataReader"; }

protected:
    engine::Routine DoLoadFile() override;
    // The unsent request of one attempt, with its time limit set.
    engine::WebRequest MakeRequest() const;

private:
    std::optional<uint64_t> maxBytes_;
};

} // namespace ZorvaHybrid
