#include "launcher/HybridDataMover.h"

#include "engine/io/Application.h"
#include "engine/io/FileIo.h"
#include "launcher/HybridDataWriter.h"
#include "launcher/HybridInpackDataReader.h"
#include "launcher/SimpleLog.h"

#include <cerrno>
#include <cstring>

namespace ZorvaHybrid {

HybridDataMover::HybridDataMover(std::string inpackRelative, std::string localRelative,
                                 std::optional<std::string> dataMD5, int32_t retryCount, float timeout,
                                 bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput), inpackRelativePath_(std::move(inpackRelative)),
      dataMD5_(std::move(dataMD5)),
      inpackPath_(engine::Application::streamingAssetsPath() + "/" + inpackRelativePath_),
      localPath_(engine::Application::persistentDataPath() + "/" + localRelative),
      localTempPath_(localPath_ + "@temp@"),
      data_(std::make_shared<const std::optional<std::vector<uint8_t>>>()) {}

HybridDataMover::HybridDataMover(std::string relativePath, std::optional<std::string> dataMD5,
                                 int32_t retryCount, float timeout, bool checkInput)
    : HybridDataMover(relativePath, relativePath, std::move(dataMD5), retryCount, timeout, checkInput) {}

void HybridDataMover::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    CheckFail(inpackRelativePath_.empty(),
              "Save to " + inpackRelativePath_ + " failed localPath is null or empty");
}

engine::Routine HybridDataMover::OperationAction() {
    if (!*data_) {
        auto reader = std::make_shared<HybridInpackDataReader>(inpackRelativePath_, dataMD5_, 1, Timeout(),
                                                               CheckInput());
        co_await reader->Operation();
        if (reader->Success())
            data_ = std::make_shared<const std::optional<std::vector<uint8_t>>>(reader->TakeData());
    }
    if (*data_ && !wroteToTemp_) {
        auto writer = std::make_shared<HybridDataWriter>(localTempPath_, data_, 1, Timeout(), CheckInput());
        co_await writer->Operation();
        if (writer->Success())
            wroteToTemp_ = true;
        else if (!writer->Cause().empty())
            cause_ = writer->Cause(); // the writer has logged it
    }
    if (!wroteToTemp_) co_return;

    // The rename replaces LocalPath in one step, so a good copy is never missing in between.
    if (engine::fileio::Rename(localTempPath_.c_str(), localPath_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        cause_ = "Could not replace '" + localPath_ + "': " + reason;
        SimpleLog::LogWarning(LogTag() + ": copy failed: " + cause_);
        Fail(reason);
    } else {
        Succeed();
    }
}

} // namespace ZorvaHybrid
