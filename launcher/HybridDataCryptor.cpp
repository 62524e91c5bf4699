#include "launcher/HybridDataCryptor.h"

#include "base/AesCbc.h"
#include "base/BuildSettings.h"
#include "base/LargeBytes.h"
#include "base/MD5Helper.h"
#include "base/ParallelBlocks.h"
#include "engine/core/Errors.h"
#include "launcher/ClaimableTask.h"

#include <openssl/evp.h>

#include <algorithm>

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
        throw engine::CryptographicException(
            "The package cipher key or IV of the build settings is not valid.");
    return {std::move(*key), std::move(*iv)};
}

struct CryptOutput {
    std::vector<uint8_t> bytes;
    std::string md5; // empty when no check was asked for
};

// Encrypts and hashes the cipher text at once: both chain their blocks, but the hash of one piece of
// cipher text can run beside the encryption of the next, on the pool.
CryptOutput EncryptAndHash(const PackageCipher& cipher, std::span<const uint8_t> plain) {
    constexpr size_t kPiece = size_t{4} << 20; // a multiple of the block
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, cipher.key.data(), cipher.iv.data()) != 1)
        throw engine::CryptographicException("The cipher could not be set up.");
    MD5Helper::Digest digest;
    CryptOutput out{LargeBytes(AesCbc::kBlock * (plain.size() / AesCbc::kBlock + 1)), {}};
    const size_t pieces = plain.size() / kPiece + 1; // the last piece holds the padded block
    size_t written = 0, hashed = 0;
    // Step k encrypts piece k (k < pieces) and hashes what step k-1 encrypted.
    for (size_t k = 0; k <= pieces; ++k) {
        const size_t toHash = written - hashed;
        auto hash = [&] { digest.Update({out.bytes.data() + hashed, toHash}); };
        auto encrypt = [&] {
            if (k == pieces) return;
            const size_t offset = k * kPiece;
            const bool last = k + 1 == pieces;
            int produced = 0;
            if (EVP_EncryptUpdate(ctx.get(), out.bytes.data() + written, &produced, plain.data() + offset,
                                  static_cast<int>(last ? plain.size() - offset : kPiece)) != 1)
                throw engine::CryptographicException("The cipher failed.");
            written += static_cast<size_t>(produced);
            if (last && EVP_EncryptFinal_ex(ctx.get(), out.bytes.data() + written, &produced) != 1)
                throw engine::CryptographicException("The cipher failed.");
            if (last) written += static_cast<size_t>(produced);
        };
        ParallelBlocks(2, 1, [&](size_t begin, size_t end) {
            for (size_t lane = begin; lane < end; ++lane)
                lane == 0 ? encrypt() : hash();
        });
        hashed += toHash;
    }
    out.md5 = digest.Finish();
    return out;
}

CryptOutput Transform(bool encrypt, const PackageCipher& cipher, std::span<const uint8_t> input,
                      bool checkHash) {
    if (encrypt && checkHash) return EncryptAndHash(cipher, input);
    CryptOutput out{encrypt ? AesCbc::Encrypt(cipher.key, cipher.iv, input)
                            : AesCbc::Decrypt(cipher.key, cipher.iv, input),
                    {}};
    if (checkHash) out.md5 = MD5Helper::Bytes2MD5(out.bytes);
    return out;
}

// The transform made here, one piece a frame, so that no frame waits on the whole package: for work that no
// pool thread has begun by the attempt's deadline. Gives what Transform gives, or none where it raises.
engine::Routine TransformPieceByPiece(bool encrypt, PackageCipher cipher,
                                      HybridDataOperator::SharedBytes source, bool checkHash,
                                      std::optional<CryptOutput>* result) {
    constexpr size_t kPiece = size_t{2} << 20; // a multiple of the block
    const std::vector<uint8_t>& input = **source;
    try {
        if (!encrypt && input.empty()) {
            // As Transform: an empty cipher text decrypts to nothing.
            *result = CryptOutput{{}, checkHash ? MD5Helper::Bytes2MD5({}) : std::string()};
            co_return;
        }
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
        if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, cipher.key.data(),
                                      cipher.iv.data(), encrypt ? 1 : 0) != 1)
            throw engine::CryptographicException("The cipher could not be set up.");
        std::optional<MD5Helper::Digest> digest;
        if (checkHash) digest.emplace();
        CryptOutput out{
            LargeBytes(encrypt ? AesCbc::kBlock * (input.size() / AesCbc::kBlock + 1) : input.size()), {}};
        size_t written = 0;
        for (size_t at = 0;; at += kPiece) {
            if (at > 0) co_await engine::NextFrame();
            const size_t from = written, count = std::min(input.size() - at, kPiece);
            int produced = 0;
            if (count > 0 && EVP_CipherUpdate(ctx.get(), out.bytes.data() + written, &produced,
                                              input.data() + at, static_cast<int>(count)) != 1)
                throw engine::CryptographicException("The cipher failed.");
            written += static_cast<size_t>(produced);
            const bool last = at + count == input.size();
            // The last piece adds the padded block (encrypting), or checks the padding and drops it.
            if (last && EVP_CipherFinal_ex(ctx.get(), out.bytes.data() + written, &produced) != 1)
                throw engine::CryptographicException("Padding is invalid and cannot be removed.");
            if (last) written += static_cast<size_t>(produced);
            if (digest) digest->Update({out.bytes.data() + from, written - from});
            if (last) break;
        }
        out.bytes.resize(written);
        if (digest) out.md5 = digest->Finish();
        *result = std::move(out);
    } catch (const std::exception&) {
        // no result (a length that is not whole blocks, bad padding): as when the task raises
    }
}

} // namespace

HybridDataCryptor::HybridDataCryptor(bool isEncrypt, std::optional<std::vector<uint8_t>> source,
                                     std::optional<std::string> resultHash, int32_t retryCount, float timeout,
                                     bool checkInput)
    : HybridDataCryptor(isEncrypt,
                        std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(source)),
                        std::move(resultHash), retryCount, timeout, checkInput) {}

HybridDataCryptor::HybridDataCryptor(bool isEncrypt, SharedBytes source,
                                     std::optional<std::string> resultHash, int32_t retryCount, float timeout,
                                     bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput), isEncrypt_(isEncrypt),
      source_(source ? std::move(source) : std::make_shared<const std::optional<std::vector<uint8_t>>>()),
      _resultHash(std::move(resultHash)) {}

void HybridDataCryptor::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    CheckFail(!*source_ || (*source_)->empty(), "Crypt failed source is null or empty");
}

engine::Routine HybridDataCryptor::OperationAction() {
    const bool checkHash = _resultHash && !_resultHash->empty();
    std::optional<PackageCipher> cipher;
    ClaimableTask<CryptOutput> task;
    try {
        if (!*source_) throw engine::ArgumentNullException("source");
        cipher = LoadPackageCipher();
        // The task shares the source and owns its output, so the operator may be dropped while it runs.
        task = ClaimableTask<CryptOutput>::Run(
            [source = source_, cipher = *cipher, encrypt = isEncrypt_, checkHash] {
                return Transform(encrypt, cipher, **source, checkHash);
            });
    } catch (...) {
        cipher.reset();
    }
    if (!cipher) {
        Fail("Crypt failed create task failed");
        co_return;
    }
    std::optional<CryptOutput> out;
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
    if (!task.IsCompleted() && task.TakeBack()) {
        // The deadline bounds waiting for the outside, never work on bytes that are here: a transform that
        // no pool thread has begun (the pool is held by other work) is made here.
        co_await TransformPieceByPiece(isEncrypt_, std::move(*cipher), source_, checkHash, &out);
    } else {
        // One that runs is bounded by the bytes, and finishes.
        co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
        out = task.TakeResult();
    }
    if (out) {
        result_ = std::move(out->bytes);
        if (!checkHash || out->md5 == *_resultHash)
            Succeed();
        else
            Fail("Crypt result hash not match target=" + *_resultHash + " result=" + out->md5);
    }
}

void HybridDataCryptor::SynchronousOperation() {
    try {
        if (!*source_) throw engine::ArgumentNullException("source");
        result_ = Transform(isEncrypt_, LoadPackageCipher(), **source_, /*checkHash=*/false).bytes;
        Succeed();
    } catch (const std::exception& e) {
        Fail(std::string("Faile: ") + e.what());
    }
}

std::vector<uint8_t> HybridDataCryptor::DecryptAtOnce(std::span<const uint8_t> cipherText) {
    return Transform(/*encrypt=*/false, LoadPackageCipher(), cipherText, /*checkHash=*/false).bytes;
}

} // namespace ZorvaHybrid
