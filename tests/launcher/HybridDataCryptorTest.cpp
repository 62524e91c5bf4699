// The package cipher: a known answer, fixed key and IV, refused cipher texts and the result hash check; its
// deadline bounds no work on bytes that are here, also when every worker thread is held by other work.
#include "launcher/HybridDataCryptor.h"

#include "base/AesCbc.h"
#include "base/BuildSettings.h"
#include "base/MD5Helper.h"
#include "engine/tasks/ThreadPool.h"
#include "support/BytesOf.h"
#include "support/HeldPoolThreads.h"
#include "support/ManualFrameRunner.h"
#include "support/XorshiftBytes.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

// The cryptor takes its key and IV from the global build settings rather than from its
// constructor, so these must be set before an operation runs.
class HybridDataCryptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildSettings::Values values;
        values.packageCipherKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="; // bytes 0..31
        values.packageCipherIV = "oKGio6SlpqeoqaqrrK2urw==";                     // bytes 0xA0..0xAF
        BuildSettings::Set(values);
    }
    // The settings are shared by the whole process, so the test key has to be removed again.
    void TearDown() override { BuildSettings::ResetForTests(); }

    // Runs the operation to its end before returning. Without a hash argument the result is not
    // compared with anything.
    std::shared_ptr<HybridDataCryptor> Crypt(bool encrypt, std::optional<ByteArray> source,
                                             std::optional<std::string> hash = std::nullopt) {
        auto cryptor = std::make_shared<HybridDataCryptor>(encrypt, std::move(source), std::move(hash), 3, 30, true);
        EXPECT_TRUE(runner_.Run(cryptor->Operation()));
        return cryptor;
    }
    ManualFrameRunner runner_;
};

// openssl enc -aes-256-cbc -K 000102...1f -iv a0a1...af of "0123456789ABCDEF".
const ByteArray kKnownCipher = {0x88, 0x03, 0x2d, 0xe6, 0xb4, 0xba, 0x96, 0xb1, 0xe5, 0x4a, 0x99,
                                0x55, 0x60, 0xf7, 0x26, 0x77, 0x8e, 0x40, 0x04, 0xa2, 0x42, 0x68,
                                0xcc, 0x1c, 0x71, 0x86, 0x1e, 0x17, 0xaa, 0xe1, 0xf6, 0xdc};

TEST_F(HybridDataCryptorTest, EncryptsToTheKnownAnswerAndBack) {
    // The input is exactly one AES block, yet the answer has 32 bytes: the padding adds a full
    // block when the text already ends on a block edge.
    auto first = Crypt(true, BytesOf("0123456789ABCDEF"));
    ASSERT_TRUE(first->Success());
    EXPECT_EQ(first->Result(), kKnownCipher);
    // Fixed key and IV: the same bytes give the same cipher text again.
    EXPECT_EQ(Crypt(true, BytesOf("0123456789ABCDEF"))->Result(), kKnownCipher);

    // The expected hash refers to the operation's result, so for decryption it is the hash of the
    // plain text.
    auto back = Crypt(false, kKnownCipher, MD5Helper::String2MD5("0123456789ABCDEF"));
    ASSERT_TRUE(back->Success());
    EXPECT_EQ(back->Result(), BytesOf("0123456789ABCDEF"));
}

// Encryption with an expected hash hashes each piece of cipher text beside the encryption of the next:
// around the pieces' edges (4 MiB) the bytes are the plain encryption's and the hash is theirs.
TEST_F(HybridDataCryptorTest, HashedEncryptionGivesThePlainEncryptionsBytesAndHash) {
    const auto key = *BuildSettings::Get().PackageCipherKeyBytes(), iv = *BuildSettings::Get().PackageCipherIVBytes();
    constexpr size_t kPiece = size_t{4} << 20;
    // Padding decides where the cipher text ends. With kPiece - 16 or kPiece - 1 bytes it fills
    // exactly one piece; with kPiece bytes it runs 16 bytes into a second one; 2 * kPiece + 17
    // bytes end 32 bytes into a third.
    for (size_t size : {size_t{1}, kPiece - 16, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece + 17}) {
        ByteArray plain(size);
        // i * 7 alone repeats after 256 bytes, which would make the pieces alike. The slow term
        // shifts the pattern: at the start of the second piece i / 977 is 4293, so a piece taken
        // twice or in the wrong order would show.
        for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7 + i / 977);
        // Encrypting in a single call gives the reference for the bytes and for the hash,
        // independent of any division into pieces.
        const ByteArray expected = AesCbc::Encrypt(key, iv, plain);
        auto cryptor = Crypt(true, plain, MD5Helper::Bytes2MD5(expected));
        EXPECT_TRUE(cryptor->Success()) << size << ": " << cryptor->Error().value_or("");
        EXPECT_EQ(cryptor->Result(), expected) << size;
    }
}

TEST_F(HybridDataCryptorTest, SharedSourceAndMovedOutResult) {
    auto source = std::make_shared<const std::optional<ByteArray>>(kKnownCipher);
    auto cryptor = std::make_shared<HybridDataCryptor>(false, source, std::nullopt, 3, 30, true);
    ASSERT_TRUE(runner_.Run(cryptor->Operation()));
    EXPECT_TRUE(cryptor->Success());
    // This compares pointers, not bytes: the cryptor must hand back the very source it was given.
    EXPECT_EQ(cryptor->SharedSource(), source);
    EXPECT_EQ(cryptor->TakeResult(), BytesOf("0123456789ABCDEF"));
    EXPECT_FALSE(cryptor->Result().has_value());

    // A null share is treated as a missing source and fails the input check.
    auto none = std::make_shared<HybridDataCryptor>(true, HybridDataCryptor::SharedBytes{}, std::nullopt, 3, 30, true);
    ASSERT_TRUE(runner_.Run(none->Operation()));
    EXPECT_EQ(none->Error(), std::optional<std::string>("Crypt failed source is null or empty"));
}

TEST_F(HybridDataCryptorTest, RefusedCipherTextsNeverSucceed) {
    ByteArray badPadding = kKnownCipher;
    // In CBC mode a change in the last cipher byte scrambles the whole last decrypted block, and
    // with it the padding.
    badPadding.back() ^= 0x55;
    // 29 bytes are not a multiple of the 16-byte block.
    const ByteArray shortBlock(kKnownCipher.begin(), kKnownCipher.end() - 3);
    for (const ByteArray& source : {badPadding, shortBlock}) {
        auto cryptor = Crypt(false, source);
        EXPECT_FALSE(cryptor->Success());
        EXPECT_EQ(cryptor->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
    }
}

TEST_F(HybridDataCryptorTest, WrongExpectedHashFailsFinallyAndKeepsTheResult) {
    const std::string expected = MD5Helper::String2MD5("something else");
    auto cryptor = Crypt(true, BytesOf("0123456789ABCDEF"), expected);
    // Unlike a refused cipher text, a wrong hash ends the operation with its own text, and the
    // result stays readable. Success() must therefore be checked before the bytes are used.
    EXPECT_EQ(cryptor->Error(), std::optional<std::string>("Crypt result hash not match target=" + expected +
                                                           " result=" + MD5Helper::Bytes2MD5(kKnownCipher)));
    EXPECT_EQ(cryptor->Result(), kKnownCipher);
}

TEST_F(HybridDataCryptorTest, EmptySourceFailsTheInputCheck) {
    for (std::optional<ByteArray> source : {std::optional<ByteArray>(), std::optional<ByteArray>(ByteArray{})})
        EXPECT_EQ(Crypt(true, source)->Error(), std::optional<std::string>("Crypt failed source is null or empty"));
}

TEST_F(HybridDataCryptorTest, InvalidKeySettingIsASetUpFailure) {
    BuildSettings::Values values;
    values.packageCipherKey = "c2hvcnQ="; // 5 bytes
    values.packageCipherIV = "oKGio6SlpqeoqaqrrK2urw==";
    // This replaces the valid settings from SetUp before the cryptor is built. Five bytes are not
    // a possible AES key length, and the failure is reported at once instead of being retried up
    // to the limit.
    BuildSettings::Set(values);
    auto cryptor = Crypt(true, BytesOf("data"));
    EXPECT_EQ(cryptor->Error(), std::optional<std::string>("Crypt failed create task failed"));
}

TEST_F(HybridDataCryptorTest, SynchronousOperationIgnoresTheHashAndReportsFailures) {
    // The synchronous form finishes within the call, so a plain local object will do and no frame
    // runner is needed. It does not compare the hash: this text could not match, yet the
    // encryption succeeds.
    HybridDataCryptor encrypt(true, BytesOf("0123456789ABCDEF"), "not the hash", 3, 30, true);
    encrypt.SynchronousOperation();
    EXPECT_TRUE(encrypt.Success());
    EXPECT_EQ(encrypt.Result(), kKnownCipher);

    ByteArray badPadding = kKnownCipher;
    badPadding.back() ^= 0x55;
    HybridDataCryptor decrypt(false, badPadding, std::nullopt, 3, 30, true);
    decrypt.SynchronousOperation();
    EXPECT_FALSE(decrypt.Success());
    // Here the cipher's own message reaches Error(), whereas the same damaged text run through
    // Operation() reports the attempt limit.
    EXPECT_EQ(decrypt.Error(), std::optional<std::string>("Faile: Padding is invalid and cannot be removed."));
}

// One attempt only (a second one would fail the operator): the first look at the task comes at 31 s of a
// 30 s limit, long before the pool can encrypt or decrypt and hash 32 MiB. The transform under way finishes
// and its result is taken.
TEST_F(HybridDataCryptorTest, ATransformThatOutlivesTheDeadlineSucceedsInItsAttempt) {
    const auto key = *BuildSettings::Get().PackageCipherKeyBytes(),
               iv = *BuildSettings::Get().PackageCipherIVBytes();
    const ByteArray plain = XorshiftBytes(17, size_t{32} << 20);
    const ByteArray cipher = AesCbc::Encrypt(key, iv, plain);
    for (bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        const ByteArray& result = encrypt ? cipher : plain;
        ManualFrameRunner runner;
        auto cryptor = std::make_shared<HybridDataCryptor>(encrypt, encrypt ? plain : cipher,
                                                           MD5Helper::Bytes2MD5(result), 1, 30, true);
        ASSERT_TRUE(runner.Run(cryptor->Operation(), 1e9, /*dt=*/31));
        EXPECT_TRUE(cryptor->Success()) << cryptor->Error().value_or("");
        EXPECT_EQ(cryptor->Result(), result);
    }
}

// No worker thread is free for the transform at all: past the deadline the attempt makes it apart from the
// pool, with the pool's answers: around 2 MiB edges the bytes and hash are the plain transform's, a refused
// cipher text has no outcome and a wrong hash is final. One attempt each.
TEST_F(HybridDataCryptorTest, WithEveryWorkerHeldTheAttemptMakesTheTransformItself) {
    const auto key = *BuildSettings::Get().PackageCipherKeyBytes(),
               iv = *BuildSettings::Get().PackageCipherIVBytes();
    constexpr size_t kPiece = size_t{2} << 20;
    struct Case {
        bool encrypt;
        ByteArray source, result;
        std::optional<std::string> hash;
        std::optional<std::string> error; // none: success with `result`
    };
    std::vector<Case> cases;
    for (size_t size : {size_t{1}, kPiece - 16, kPiece - 1, kPiece, 2 * kPiece + 17}) {
        const ByteArray plain = XorshiftBytes(static_cast<uint32_t>(size), size);
        const ByteArray cipher = AesCbc::Encrypt(key, iv, plain);
        cases.push_back({true, plain, cipher, MD5Helper::Bytes2MD5(cipher), std::nullopt});
        cases.push_back({false, cipher, plain, MD5Helper::Bytes2MD5(plain), std::nullopt});
        cases.push_back({false, cipher, plain, std::nullopt, std::nullopt});
    }
    ByteArray badPadding = AesCbc::Encrypt(key, iv, XorshiftBytes(3, kPiece + 5));
    badPadding.back() ^= 0x55;
    cases.push_back({false, badPadding, {}, std::nullopt, "Operation failed, max retry reached :1"});
    cases.push_back(
        {false, ByteArray(kPiece + 3), {}, std::nullopt, "Operation failed, max retry reached :1"});
    const std::string other = MD5Helper::String2MD5("other");
    cases.push_back({true,
                     kKnownCipher,
                     {},
                     other,
                     "Crypt result hash not match target=" + other +
                         " result=" + MD5Helper::Bytes2MD5(AesCbc::Encrypt(key, iv, kKnownCipher))});
    for (const Case& c : cases) {
        SCOPED_TRACE((c.encrypt ? "encrypt " : "decrypt ") + std::to_string(c.source.size()));
        ManualFrameRunner runner;
        auto source = std::make_shared<const std::optional<ByteArray>>(c.source);
        std::weak_ptr<const std::optional<ByteArray>> watch = source;
        auto cryptor = std::make_shared<HybridDataCryptor>(c.encrypt, std::move(source), c.hash, 1, 30, true);
        {
            HeldPoolThreads held(HeldPoolThreads::WorkerCap());
            ASSERT_TRUE(runner.Run(cryptor->Operation(), 120, /*dt=*/0.5)) << "the step never ended";
            EXPECT_EQ(cryptor->Error(), c.error);
            if (!c.error) EXPECT_EQ(cryptor->Result(), c.result);
            // The task taken back, still queued, holds no package.
            cryptor.reset();
            EXPECT_TRUE(watch.expired());
        }
    }
    HeldPoolThreads drained(HeldPoolThreads::WorkerCap()); // every thread in here: the transforms taken back have let go
}

} // namespace
