// Copies a packaged (streaming-assets) file into the persistent data folder through the temporary file
// LocalTempPath, which is then renamed over LocalPath.
//
// Progress carries over between attempts: once the packaged bytes are read (Data) they are not read again,
// and once the temporary is written (WroteToTemp) the same attempt moves it into place and ends the
// operation either way. A failed final move is final. The temporary is left behind when the mover never
// gets that far; the next copy replaces it. Cause() gives why the last attempt failed on the disk (the
// inner writer's cause or the move's), which the writer or the mover has written to the engine log.
#pragma once

#include "launcher/HybridDataOperator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZorvaHybrid {

class HybridDataMover : public HybridDataOperator {
public:
    HybridDataMover(std::string inpackRelative, std::string localRelative, std::optional<std::string> dataMD5,
                    int32_t retryCount, float timeout, bool checkInput);
    // The same relative path inside the package and in the persistent data folder.
    HybridDataMover(std::string relativePath, std::optional<std::string> dataMD5, int32_t retryCount,
                    float timeout, bool checkInput);

    const std::string& InpackRelativePath() const { return inpackRelativePath_; }
    const std::optional<std::string>& DataMD5() const { return dataMD5_; }
    // The streaming-assets folder + "/" + InpackRelativePath.
    const std::string& InpackPath() const { return inpackPath_; }
    // The persistent data folder + "/" + the local relative path.
    const std::string& LocalPath() const { return localPath_; }
    // LocalPath + "@temp@".
    const std::string& LocalTempPath() const { return localTempPath_; }
    // The packaged bytes once read.
    const std::optional<std::vector<uint8_t>>& Data() const { return *data_; }
    bool WroteToTemp() const { return wroteToTemp_; }
    const std::string& Cause() const { return cause_; }
    std::string LogTag() const override { return "HybridDataMover"; }

protected:
    engine::Routine OperationAction() override;
    void DoCheckInput() override;

private:
    std::string inpackRelativePath_;
    std::optional<std::string> dataMD5_;
    std::string inpackPath_;
    std::string localPath_;
    std::string localTempPath_;
    std::shared_ptr<const std::optional<std::vector<uint8_t>>> data_;
    bool wroteToTemp_ = false;
    std::string cause_;
};

} // namespace ZorvaHybrid
