// Reads a URL with an engine GET per attempt: http and https only, unless AllowLocalFiles() lets it read a
// local path or file:// URL (the packaged files), so a URL named by a server's reply never reads a local
// file. The request's own time limit is Timeout rounded to whole seconds, halves up, and the attempt's wait
// for it ends at Deadline in any case (a transfer that never ends gives an attempt without outcome, the
// request aborted). Any result but success (connection error, HTTP error status, bad data, an answer
// longer than maxBytes, a URL of another scheme) gives an attempt without outcome. With maxBytes the
// transfer stops as soon as the answer passes it, and nothing of it is kept.
#pragma once

#include "engine/net/WebRequest.h"
#include "launcher/HybridDataReader.h"

namespace ZorvaHybrid {

class HybridWebDataReader : public HybridDataReader {
public:
    HybridWebDataReader(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                        float timeout, bool checkInput, std::optional<uint64_t> maxBytes = std::nullopt);

    const std::optional<uint64_t>& MaxBytes() const { return maxBytes_; }
    // Lets PathToFile be a local path or a file:// URL; set before Operation.
    void AllowLocalFiles() { localFiles_ = true; }

    std::string LogTag() const override { return "HybridWebDataReader"; }

protected:
    engine::Routine DoLoadFile() override;
    // The unsent request of one attempt, with its time limit set.
    engine::WebRequest MakeRequest() const;

private:
    std::optional<uint64_t> maxBytes_;
    bool localFiles_ = false;
};

} // namespace ZorvaHybrid
