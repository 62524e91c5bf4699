// Writes bytes to a local file and verifies them by reading the file back; the write, the check and the
// replacement of the file all run on a pool task.
//
// The bytes go to a temporary file beside LocalPath (one name per attempt, so an abandoned write never meets
// a later one), are flushed to disk and read back, and only a verified temporary is renamed over LocalPath: a
// failed or abandoned attempt never leaves a partial file in place of a good one, nor a stray temporary; a
// write that outlives its attempt (Deadline) removes its temporary instead of renaming it. Temporaries of
// this form ("<LocalPath>@write@<n>") that no write of this process owns, left by a write killed with its
// process, are removed before each write. A missing folder is created. Failing to replace the existing file
// is final. A writer without data (DataMD5 none) never succeeds.
#pragma once

#include "launcher/HybridDataOperator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZorvaHybrid {

class HybridDataWriter : public HybridDataOperator {
public:
    HybridDataWriter(std::string localPath, std::optional<std::vector<uint8_t>> data, int32_t retryCount,
                     float timeout, bool checkInput);
    // The same over bytes shared with the caller (no copy); a null pointer is no data.
    HybridDataWriter(std::string localPath, SharedBytes data, int32_t retryCount, float timeout, bool checkInput);

    const std::string& LocalPath() const { return localPath_; }
    const std::optional<std::vector<uint8_t>>& Data() const { return *data_; }
    // The MD5 text of Data; none without data. Worked out on first use: attempts verify on the pool.
    const std::optional<std::string>& DataMD5() const;
    std::string LogTag() const override { return "HybridDataWriter"; }

protected:
    engine::Routine OperationAction() override;
    void DoCheckInput() override;

private:
    std::string localPath_;
    SharedBytes data_;
    mutable std::optional<std::string> dataMD5_;
    mutable bool dataMD5Known_ = false;
};

} // namespace ZorvaHybrid
