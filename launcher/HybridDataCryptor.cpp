#include "launcher/HybridDataCryptor.h"

#include "base/BuildSettings.h"
#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "engine/tasks/Task.h"

#include <openssl/evp.h>

#include <algorithm>
#include <span>

namespace ZorvaHybrid {

namespace {

struct PackageCipher {
    std::vector<uint8_t> key; // 32 bytes
    std::vector<uint8_t> iv;  // 16 bytes
};

// The package cipher's key and IV from the build settings; raises when they lack their form.
PackageCipher LoadPackageCipher() {
    const BuildSettings& settings = BuildSettings::Get();
    auto key = settings.PackageCipherKeyBytes();
    auto iv = settings.PackageCipherIVBytes();
    if (!key || key->size() != 32 || !iv || iv->size() != 16)
        throw engine::CryptographicException("The package cipher key or IV of the build settings is not valid.");
    return {std::move(*key), std::move(*iv)};
}

// AES-256-CBC with PKCS7 padding over the whole input.
std::vector<uint8_t> Transform(bool encrypt, const PackageCipher& cipher, std::span<const uint8_t> input) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, cipher.key.data(), cipher.iv.data(),
                                  encrypt ? 1 : 0) != 1)
        throw engine::CryptographicException("The cipher could not be set up.");
    if (!encrypt && input.size() % 16 != 0)
        throw engine::CryptographicException("The input data is not a complete block.");

    std::vector<uint8_t> out(input.size() + 16);
    size_t written = 0;
    constexpr size_t kChunk = size_t{1} << 30; // EVP takes int lengths
    for (size_t offset = 0; offset < input.size(); offset += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, input.size() - offset));
        int produced = 0;
        if (EVP_CipherUpdate(ctx.get(), out.data() + written, &produced, input.data() + offset, n) != 1)
            throw engine::CryptographicException("The cipher failed.");
        written += static_cast<size_t>(produced);
    }
    int produced = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &produced) != 1)
        throw engine::CryptographicException("Padding is invalid and cannot be removed.");
    out.resize(written + static_cast<size_t>(produced));
    return out;
}

struct CryptOutput {
    std::vector<uint8_t> bytes;
    std::string md5; // empty when no check was asked for
};

} // namespace

HybridDataCryptor::HybridDataCryptor(bool isEncrypt, std::optional<std::vector<uint8_t>> source,
                                     std::optional<std::string> resultHash, int32_t retryCount, float timeout,
                                     bool checkInput)
    : HybridDataCryptor(isEncrypt, std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(source)),
                        std::move(resultHash), retryCount, timeout, checkInput) {}

HybridDataCryptor::HybridDataCryptor(bool isEncrypt, SharedBytes source, std::optional<std::string> resultHash,
                                     int32_t retryCount, float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      isEncrypt_(isEncrypt),
      source_(source ? std::move(source) : std::make_shared<const std::optional<std::vector<uint8_t>>>()),
      _resultHash(std::move(resultHash)) {}

void HybridDataCryptor::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    CheckFail(!*source_ || (*source_)->empty(), "Crypt failed source is null or empty");
}

engine::Routine HybridDataCryptor::OperationAction() {
    const bool checkHash = _resultHash && !_resultHash->empty();
    engine::Task<CryptOutput> task;
    try {
        if (!*source_) throw engine::ArgumentNullException("source");
        PackageCipher cipher = LoadPackageCipher();
        // The task shares the source, so an attempt that gives up at Deadline may leave it running.
        task = engine::Task<CryptOutput>::Run(
            [source = source_, cipher = std::move(cipher), encrypt = isEncrypt_, checkHash] {
                CryptOutput out{Transform(encrypt, cipher, **source), {}};
                if (checkHash) out.md5 = MD5Helper::Bytes2MD5(out.bytes);
                return out;
            });
    } catch (...) {
        task = {};
    }
    if (!task.Valid()) {
        Fail("Crypt failed create task failed");
        co_return;
    }
    co_await engine::WaitUntil([this, &task] { return task.IsCompleted() || Now() > Deadline(); });
    if (task.IsCompletedSuccessfully()) {
        CryptOutput& out = *task.Result();
        result_ = std::move(out.bytes);
        if (!checkHash || out.md5 == *_resultHash)
            Succeed();
        else
            Fail("Crypt result hash not match target=" + *_resultHash + " result=" + out.md5);
    }
    SafeDispose(task);
}

void HybridDataCryptor::SynchronousOperation() {
    try {
        if (!*source_) throw engine::ArgumentNullException("source");
        result_ = Transform(isEncrypt_, LoadPackageCipher(), **source_);
        Succeed();
    } catch (const std::exception& e) {
        Fail(std::string("Faile: ") + e.what());
    }
}

} // namespace ZorvaHybrid
