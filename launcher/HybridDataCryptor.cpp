#include "launcher/HybridDataCryptor.h"

#include "base/AesCbc.h"
#include "base/BuildSettings.h"
#include "base/LargeBytes.h"
#include "base/MD5Helper.h"
#include "base/ParallelBlocks.h"
#include "engine/core/Errors.h"
#include "launcher/ClaimableTask.h"

#include <openssl/evp.h>

#include <functional>

namespace ZorvaHybrid {

namespace {

// Loaded anew for each transform and moved into the task, so the pool thread does not read the
// build settings.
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
    // 4 MiB, which fits the int length of EVP_EncryptUpdate. Being whole blocks, each full piece
    // comes out at its full size with nothing held back for the next step.
    constexpr size_t kPiece = size_t{4} << 20; // a multiple of the block
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, cipher.key.data(), cipher.iv.data()) != 1)
        throw engine::CryptographicException("The cipher could not be set up.");
    MD5Helper::Digest digest;
    // Room for the padding, which adds 1 to 16 bytes: 10 plain bytes need 16, 16 need 32 and none
    // need 16.
    CryptOutput out{LargeBytes(AesCbc::kBlock * (plain.size() / AesCbc::kBlock + 1)), {}};
    // An exact multiple gets an extra, empty piece: 4 MiB gives 2 pieces, the second holding just
    // the padding; 10 MiB gives 3, the last of 2 MiB.
    const size_t pieces = plain.size() / kPiece + 1; // the last piece holds the padded block
    // Cipher text up to `hashed` is in the digest; from there to `written` it is finished but not
    // yet hashed.
    size_t written = 0, hashed = 0;
    // Step k encrypts piece k (k < pieces) and hashes what step k-1 encrypted.
    for (size_t k = 0; k <= pieces; ++k) {
        // Fixed before the two lanes start, because the encrypting lane changes `written` while
        // the hashing lane runs. The hash lane thus reads only bytes of earlier steps, and the
        // lanes touch separate parts of the buffer.
        const size_t toHash = written - hashed;
        auto hash = [&] { digest.Update({out.bytes.data() + hashed, toHash}); };
        auto encrypt = [&] {
            // The extra last step has nothing left to encrypt and just hashes the final piece.
            if (k == pieces) return;
            const size_t offset = k * kPiece;
            const bool last = k + 1 == pieces;
            int produced = 0;
            if (EVP_EncryptUpdate(ctx.get(), out.bytes.data() + written, &produced, plain.data() + offset,
                                  static_cast<int>(last ? plain.size() - offset : kPiece)) != 1)
                throw engine::CryptographicException("The cipher failed.");
            // Added before the final call, which writes behind these bytes and overwrites
            // `produced` with its own count.
            written += static_cast<size_t>(produced);
            // Writes the last block: the up to 15 bytes that the update held back, filled up with
            // padding.
            if (last && EVP_EncryptFinal_ex(ctx.get(), out.bytes.data() + written, &produced) != 1)
                throw engine::CryptographicException("The cipher failed.");
            if (last) written += static_cast<size_t>(produced);
        };
        // Two items in blocks of one: item 0 encrypts and item 1 hashes. The inner loop also
        // covers a range that holds both, and either order gives the same result. Both must be
        // done before the next step, which continues the same cipher context and digest.
        ParallelBlocks(2, 1, [&](size_t begin, size_t end) {
            for (size_t lane = begin; lane < end; ++lane)
                lane == 0 ? encrypt() : hash();
        });
        // Moves on by the amount hashed, not up to `written`, which already includes the piece
        // this step encrypted.
        hashed += toHash;
    }
    out.md5 = digest.Finish();
    return out;
}

// The hash is of the output: the cipher text when encrypting, the plain bytes when decrypting.
// Failures leave as exceptions for the caller to handle.
CryptOutput Transform(bool encrypt, const PackageCipher& cipher, std::span<const uint8_t> input,
                      bool checkHash) {
    if (encrypt && checkHash) return EncryptAndHash(cipher, input);
    CryptOutput out{encrypt ? AesCbc::Encrypt(cipher.key, cipher.iv, input)
                            : AesCbc::Decrypt(cipher.key, cipher.iv, input),
                    {}};
    if (checkHash) out.md5 = MD5Helper::Bytes2MD5(out.bytes);
    return out;
}

} // namespace

HybridDataCryptor::HybridDataCryptor(bool isEncrypt, std::optional<std::vector<uint8_t>> source,
                                     std::optional<std::string> resultHash, int32_t retryCount, float timeout,
                                     bool checkInput)
    : HybridDataCryptor(isEncrypt,
                        std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(source)),
                        std::move(resultHash), retryCount, timeout, checkInput) {}

// Replaces a null pointer with a holder of an empty optional, so that source_ can be dereferenced
// everywhere, as Source() does.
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
    std::function<CryptOutput()> work;
    ClaimableTask<CryptOutput> task;
    try {
        if (!*source_) throw engine::ArgumentNullException("source");
        // The work shares the source and owns its output, so the operator may be dropped while it runs.
        work = [source = source_, cipher = LoadPackageCipher(), encrypt = isEncrypt_, checkHash] {
            return Transform(encrypt, cipher, **source, checkHash);
        };
        task = ClaimableTask<CryptOutput>::Run(work);
    } catch (...) {
        Fail("Crypt failed create task failed");
        co_return;
    }
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
    if (!task.IsCompleted() && task.TakeBack()) {
        // The deadline bounds waiting for the outside, never work on bytes that are here: a transform that
        // no pool thread has begun (the pool is held by other work) runs on a thread of its own, apart from
        // the held pool (its parallel blocks then all go to that thread).
        try {
            task = ClaimableTask<CryptOutput>::RunOnOwnThread(std::move(work));
        } catch (const std::exception&) {
            co_return; // no thread: no result, and the attempt has no outcome
        }
    }
    // One that runs is bounded by the bytes, and finishes.
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
    if (auto out = task.TakeResult()) {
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
        // Assigned only once Transform has returned; after an exception result_ keeps its earlier
        // value.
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
