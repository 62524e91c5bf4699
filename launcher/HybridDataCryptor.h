// The package cipher: AES-256-CBC with PKCS7 padding under the build's fixed key and IV, so equal plain
// bytes always give equal cipher text (no IV or header is stored). Optionally checks the MD5 of the result.
//
// Each attempt runs the transform and the hash on a pool task that owns its buffers; the main thread looks
// at the task once per frame and reads it only after it has completed. Deadline bounds no work on bytes
// that are here: a task under way at Deadline is waited for (its time is bounded by the bytes), and one
// that no pool thread has begun by then (the pool is held by other work) is taken back and runs on a
// thread of its own. A transform that fails (bad length or padding) gives an attempt
// without outcome; a hash that differs is final, and Result keeps that output.
#pragma once

#include "launcher/HybridDataOperator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ZorvaHybrid {

class HybridDataCryptor : public HybridDataOperator {
public:
    // resultHash: the expected MD5 text of Result; none or "" for no check.
    HybridDataCryptor(bool isEncrypt, std::optional<std::vector<uint8_t>> source,
                      std::optional<std::string> resultHash, int32_t retryCount, float timeout,
                      bool checkInput);
    // The same over a source shared with the caller (no copy); a null pointer is no source.
    HybridDataCryptor(bool isEncrypt, SharedBytes source, std::optional<std::string> resultHash,
                      int32_t retryCount, float timeout, bool checkInput);

    bool IsEncrypt() const { return isEncrypt_; }
    const std::optional<std::vector<uint8_t>>& Source() const { return *source_; }
    // Source as shared, for a later cryptor over the same bytes.
    const SharedBytes& SharedSource() const { return source_; }
    // The output of the last attempt that produced one.
    const std::optional<std::vector<uint8_t>>& Result() const { return result_; }
    // Moves Result out; Result is none afterwards.
    std::optional<std::vector<uint8_t>> TakeResult() { return std::exchange(result_, std::nullopt); }
    std::string LogTag() const override { return "HybridDataCryptor"; }

    // The same transform done at once on the calling thread: no input check, no hash check, no time
    // limit. A failure gives "Faile: " + its message.
    void SynchronousOperation();

    // The package cipher's decryption of cipherText on the calling thread, its blocks split over the
    // pool. Raises engine::CryptographicException for a text that does not decrypt and for build
    // settings without a valid key and IV.
    static std::vector<uint8_t> DecryptAtOnce(std::span<const uint8_t> cipherText);

protected:
    engine::Routine OperationAction() override;
    void DoCheckInput() override;

private:
    bool isEncrypt_;
    SharedBytes source_;
    std::optional<std::vector<uint8_t>> result_;
    std::optional<std::string> _resultHash;
};

} // namespace ZorvaHybrid
