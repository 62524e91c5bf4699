#include "launcher/HybridInpackDataReader.h"

#include "engine/io/Application.h"
#include "launcher/HybridWebDataReader.h"

#include <memory>

namespace ZorvaHybrid {

// The base class is initialised before relativePath_, so the full path is built from relativePath
// before the move empties it.
HybridInpackDataReader::HybridInpackDataReader(std::string relativePath, std::optional<std::string> dataMD5,
                                               int32_t retryCount, float timeout, bool checkInput)
    : HybridDataReader(engine::Application::streamingAssetsPath() + "/" + relativePath, std::move(dataMD5),
                       retryCount, timeout, checkInput),
      relativePath_(std::move(relativePath)) {}

engine::Routine HybridInpackDataReader::DoLoadFile() {
    // A fresh one-attempt reader per attempt: its time limit starts now.
    auto inner = std::make_shared<HybridWebDataReader>(PathToFile(), DataMD5(), 1, Timeout(), CheckInput());
    inner->AllowLocalFiles(); // the packaged folder is a local path
    co_await inner->Operation();
    if (inner->Success()) SetData(inner->TakeData());
}

} // namespace ZorvaHybrid
