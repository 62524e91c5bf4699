// Reads a URL (or a local path, as the engine's web request does) with an engine GET per attempt.
// The request's own time limit is Timeout rounded to whole seconds, halves up; any result but success
// (connection error, HTTP error status, bad data) gives an attempt without outcome.
#pragma once

#include "engine/net/WebRequest.h"
#include "launcher/HybridDataReader.h"

namespace ZorvaHybrid {

class HybridWebDataReader : public HybridDataReader {
public:
    HybridWebDataReader(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                        float timeout, bool checkInput);

    std::string LogTag() const override { return "HybridWebDataReader"; }

protected:
    engine::Routine DoLoadFile() override;
    // The unsent request of one attempt, with its time limit set.
    engine::WebRequest MakeRequest() const;
};

} // namespace ZorvaHybrid
