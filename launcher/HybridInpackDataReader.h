// Reads a file of the application's packaged-file (streaming-assets) folder: each attempt runs an inner
// one-attempt web reader of it, whose time limit starts anew at that attempt.
#pragma once

#include "launcher/HybridDataReader.h"

namespace ZorvaHybrid {

class HybridInpackDataReader : public HybridDataReader {
public:
    // PathToFile = the streaming-assets folder + "/" + relativePath.
    HybridInpackDataReader(std::string relativePath, std::optional<std::string> dataMD5, int32_t retryCount,
                           float timeout, bool checkInput);

    const std::string& RelativePath() const { return relativePath_; }
    std::string LogTag() const override { return "HybridInpackDataReader"; }

protected:
    engine::Routine DoLoadFile() override;

private:
    std::string relativePath_;
};

} // namespace ZorvaHybrid
