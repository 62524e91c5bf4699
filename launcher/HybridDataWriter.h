// Writes bytes to a local file, or a set of files that take their place together, and verifies them by
// reading them back; the writes, the checks and the replacements all run off the main thread, on the
// pool's I/O lane. Deadline bounds only the wait for a free I/O thread, never the write of bytes that are
// here: a write under way at Deadline finishes and its outcome counts; one that no I/O thread has begun by
// then is taken back and run on a thread of its own.
//
// Each file is written by a FileWriter (the largest first): into a temporary beside it, flushed to disk and
// read back; only when every temporary of the set is verified do they take their places, in the order given.
// Renames need no room, so a full or read-only disk leaves every file as it was: a failed attempt never
// leaves a partial file in place of a good one, nor a stray temporary. Only a process killed between two
// renames leaves the first files new and the rest old. Temporaries left beside a file by a write killed
// with its process are removed before each write. A missing folder is created. A file that cannot be replaced
// (a folder stands in its place, or the rename over it fails) is a final failure. A writer without data
// (DataMD5 none) never succeeds.
//
// An attempt that fails writes its cause to the engine log once; Cause() keeps the last one for the step's
// report.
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
    // One file of a set and its bytes.
    struct File {
        std::string path;
        SharedBytes data;
    };

    HybridDataWriter(std::string localPath, std::optional<std::vector<uint8_t>> data, int32_t retryCount,
                     float timeout, bool checkInput);
    // The same over bytes shared with the caller (no copy); a null pointer is no data.
    HybridDataWriter(std::string localPath, SharedBytes data, int32_t retryCount, float timeout,
                     bool checkInput);
    // A set of files that take their place together, in this order, once all of them are written.
    HybridDataWriter(std::vector<File> files, int32_t retryCount, float timeout, bool checkInput);

    // The first file of the set and its bytes.
    const std::string& LocalPath() const { return files_.front().path; }
    const std::optional<std::vector<uint8_t>>& Data() const { return *files_.front().data; }
    // The MD5 text of Data; none without data. Worked out on first use: attempts verify on the pool.
    const std::optional<std::string>& DataMD5() const;
    // Why the last failed attempt failed, as the system said it ("cannot write <file>: No space left on
    // device"); empty while no attempt has failed for a reason of the disk.
    const std::string& Cause() const { return cause_; }
    // The file of the set whose write or replacement failed last; empty while none has.
    const std::string& FailedPath() const { return failedPath_; }
    std::string LogTag() const override { return "HybridDataWriter"; }

protected:
    engine::Routine OperationAction() override;
    void DoCheckInput() override;

private:
    std::vector<File> files_;
    mutable std::optional<std::string> dataMD5_;
    mutable bool dataMD5Known_ = false;
    std::string cause_;
    std::string failedPath_;
};

} // namespace ZorvaHybrid
