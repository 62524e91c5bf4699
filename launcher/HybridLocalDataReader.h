// Reads a whole local file on the pool's I/O lane; the main thread looks at the read once per frame.
// Deadline bounds only the wait for a free I/O thread, never the read of a file that is here: a read under
// way at Deadline finishes and its bytes count; one that no I/O thread has begun by then is taken back and
// run on a thread of its own. A missing or unreadable file gives an attempt without outcome. The file is read
// through engine::fileio; a read that fails on the disk writes its cause to the engine log once per attempt,
// and Cause() keeps the last one for the step's report.
#pragma once

#include "launcher/HybridDataReader.h"

namespace ZorvaHybrid {

class HybridLocalDataReader : public HybridDataReader {
public:
    HybridLocalDataReader(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                          float timeout, bool checkInput);

    std::string LogTag() const override { return "HybridLocalDataReader"; }
    // Why the last attempt's read failed ("Could not read file '<file>': Input/output error"); empty while
    // none has.
    const std::string& Cause() const { return cause_; }

protected:
    engine::Routine DoLoadFile() override;

private:
    std::string cause_;
};

} // namespace ZorvaHybrid
