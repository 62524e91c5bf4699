// The base of the operators that fetch bytes: each attempt loads them (DoLoadFile), checks their MD5 when
// one is given, and succeeds with them.
//
// The attempt's Deadline bounds the load, not the hash of bytes that arrived by then: a hash on the pool
// finishes, and one that no pool thread has begun by then runs on a thread of its own, so a pool held by
// other work delays the answer but never drops or holds it.
//
// Data() holds the bytes only after a success; an attempt that does not succeed clears it. An empty
// DataMD5 (none or "") means the bytes are not checked; an empty array is a valid result.
#pragma once

#include "launcher/HybridDataOperator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZorvaHybrid {

class HybridDataReader : public HybridDataOperator {
public:
    const std::string& PathToFile() const { return pathToFile_; }
    const std::optional<std::string>& DataMD5() const { return dataMD5_; }
    const std::optional<std::vector<uint8_t>>& Data() const { return data_; }
    // Moves the bytes out, sparing a copy of the package; Data is none afterwards.
    std::optional<std::vector<uint8_t>> TakeData() { return std::exchange(data_, std::nullopt); }

protected:
    HybridDataReader(std::string pathToFile, std::optional<std::string> dataMD5, int32_t retryCount,
                     float timeout, bool checkInput);

    engine::Routine OperationAction() override;
    void DoCheckInput() override;
    // Fetches the bytes into Data (SetData), or leaves none.
    virtual engine::Routine DoLoadFile() = 0;

    void SetData(std::optional<std::vector<uint8_t>> data) { data_ = std::move(data); }

private:
    // Sets *md5 to the MD5 text of `bytes` (none when MD5 fails).
    engine::Routine HashOf(std::shared_ptr<const std::vector<uint8_t>> bytes,
                           std::optional<std::string>* md5);

    std::string pathToFile_;
    std::optional<std::string> dataMD5_;
    std::optional<std::vector<uint8_t>> data_;
};

} // namespace ZorvaHybrid
