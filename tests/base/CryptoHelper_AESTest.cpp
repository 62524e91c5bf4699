#include "base/CryptoHelper_AES.h"

#include "BaseTestFolder.h"
#include "base/AesCbc.h"
#include "base/Base64.h"
#include "base/FileWriter.h"
#include "base/HybridDataCryptor.h"
#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}
Bytes B(const std::string& s) {
    return {s.begin(), s.end()};
}

// Made with: printf '<plain>' | openssl enc -aes-128-cbc -K 30313233343536373839616263646566 (the key text
// "0123456789abcdef") -iv 000102030405060708090a0b0c0d0e0f | xxd -p
const Bytes kIv = Hex("000102030405060708090a0b0c0d0e0f");
const Bytes kHelloCipher = Hex("390698bebefc7797a880d1f7d93873ab");
const Bytes kEmptyCipher = Hex("cada65093bdfede24f6df5db60ae4e18");

// The file forms into a writer of `outPath`, committed once the transform is done.
void TransformFile(bool encrypt, const Bytes& key, const Bytes& iv, const std::string& inPath,
                   const std::string& outPath) {
    FileWriter out(outPath);
    if (encrypt)
        AesCbc::EncryptFile(key, iv, inPath, out);
    else
        AesCbc::DecryptFile(key, iv, inPath, out);
    out.Commit();
}

struct CryptoTest : ::testing::Test {
    BaseTestFolder f;
};

} // namespace

TEST_F(CryptoTest, AgreesWithOpensslUnderTheBuiltInKey) {
    EXPECT_EQ(CryptoHelper_AES::ShowKey(), B("0123456789abcdef"));
    Bytes key = CryptoHelper_AES::ShowKey();
    EXPECT_EQ(CryptoHelper_AES::EncryptStringToBytes_Aes("hello world", key, kIv), kHelloCipher);

    Bytes stored = kIv;
    stored.insert(stored.end(), kHelloCipher.begin(), kHelloCipher.end());
    EXPECT_EQ(CryptoHelper_AES::Decrypt(stored), B("hello world"));
    EXPECT_EQ(CryptoHelper_AES::DecryptString(Base64::Encode(stored)), "hello world");

    Bytes empty = kIv;
    empty.insert(empty.end(), kEmptyCipher.begin(), kEmptyCipher.end());
    EXPECT_TRUE(CryptoHelper_AES::Decrypt(empty).empty());
}

TEST_F(CryptoTest, EachEncryptionHasItsOwnIv) {
    std::string a = CryptoHelper_AES::EncryptString("auth;42");
    std::string b = CryptoHelper_AES::EncryptString("auth;42");
    EXPECT_NE(a, b);
    EXPECT_EQ(CryptoHelper_AES::DecryptString(a), "auth;42");
    EXPECT_EQ(CryptoHelper_AES::DecryptString(b), "auth;42");
    EXPECT_EQ(CryptoHelper_AES::Encrypt({}).size(), 32u); // the IV and one block of padding
    EXPECT_EQ(CryptoHelper_AES::DecryptString(CryptoHelper_AES::EncryptString("")), "");
}

TEST_F(CryptoTest, BadInputRaises) {
    EXPECT_THROW(CryptoHelper_AES::Decrypt(Bytes(15)), engine::CryptographicException);
    EXPECT_THROW(CryptoHelper_AES::Decrypt(Bytes(16 + 15)), engine::CryptographicException);
    Bytes badPadding = kIv;
    badPadding.insert(badPadding.end(), 16, 0x41);
    EXPECT_THROW(CryptoHelper_AES::Decrypt(badPadding), engine::CryptographicException);
    EXPECT_THROW(CryptoHelper_AES::DecryptString(std::string("not base64!")), engine::FormatException);
}

TEST_F(CryptoTest, ExplicitKeyFormChecksItsArgumentsInOrder) {
    auto paramOf = [](auto fn) {
        try {
            fn();
        } catch (const engine::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("none");
    };
    EXPECT_EQ(paramOf([] { CryptoHelper_AES::EncryptStringToBytes_Aes("", {}, {}); }), "plainText");
    EXPECT_EQ(paramOf([] { CryptoHelper_AES::EncryptStringToBytes_Aes("x", {}, {}); }), "Key");
    EXPECT_EQ(paramOf([] { CryptoHelper_AES::EncryptStringToBytes_Aes("x", B("0123456789abcdef"), {}); }),
              "IV");
    EXPECT_THROW(CryptoHelper_AES::EncryptStringToBytes_Aes("x", Bytes(15, 1), kIv),
                 engine::CryptographicException);
    // The password is the key: 16, 24 or 32 bytes.
    EXPECT_EQ(
        Base64::Decode(CryptoHelper_AES::EncryptByUserPassword("hello", "0123456789abcdef0123456789abcdef"))
            ->size(),
        16u);
    EXPECT_THROW(CryptoHelper_AES::EncryptByUserPassword("hello", "short"), engine::CryptographicException);
}

TEST(HybridDataCryptorTest, AgreesWithOpensslAndNeverRaises) {
    // printf 'The quick brown fox jumps over the lazy dog' | openssl enc -aes-256-cbc
    //   -K 000102...1f -iv a0a1...af | xxd -p
    const Bytes key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes iv = Hex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    const Bytes cipher = Hex(
        "64bac78bf92341822f9cb229d5199006d90c3bab4f7eaa663a51e8c75086e82cabdf122926fa3b24d4f3c9bafa5236b6");
    const Bytes plain = B("The quick brown fox jumps over the lazy dog");
    ZorvaBuild::Util::HybridDataCryptor c;
    EXPECT_EQ(c.DoCrypt(true, plain, key, iv), cipher);
    EXPECT_EQ(c.DoCrypt(false, cipher, key, iv), plain);
    EXPECT_EQ(c.DoCrypt(false, *c.DoCrypt(true, {}, key, iv), key, iv), Bytes{});

    EXPECT_FALSE(c.DoCrypt(true, plain, Bytes(15), iv));
    EXPECT_FALSE(c.DoCrypt(true, plain, key, Bytes(8)));
    EXPECT_FALSE(c.DoCrypt(false, Bytes(cipher.begin(), cipher.end() - 1), key, iv));
    Bytes wrongKey = key;
    wrongKey[0] ^= 1;
    EXPECT_FALSE(c.DoCrypt(false, cipher, wrongKey, iv)); // the padding does not check out
}

TEST(Base64Test, StandardFormOnly) {
    EXPECT_EQ(Base64::Encode(B("")), "");
    EXPECT_EQ(Base64::Encode(B("f")), "Zg==");
    EXPECT_EQ(Base64::Encode(B("foob")), "Zm9vYg==");
    EXPECT_EQ(Base64::Decode("Zm9vYmFy"), B("foobar"));
    EXPECT_EQ(Base64::Decode("Zm8="), B("fo"));
    EXPECT_EQ(Base64::Decode(""), Bytes{});
    for (const char* bad : {"Zm8", "Zm 8=", "Z=m8", "Zm8=Zm8=", "Zm-_", "===="})
        EXPECT_FALSE(Base64::Decode(bad)) << bad;
}

// The file forms give the buffer forms' bytes on both sides of the window edges (also from a pipe, which
// cannot be read at offsets).
TEST(AesCbcTest, FileFormsMatchTheBufferForms) {
    ScratchFolder dir;
    const Bytes key(32, 7), iv(16, 9);
    constexpr size_t kW = AesCbc::kFileWindowBytes;
    // Plain sizes: the cipher text fills one window exactly (kW - 1), ends in a window of padding alone
    // (kW), fills two windows exactly (2 kW - 16).
    for (size_t size : {size_t{0}, size_t{15}, size_t{16}, kW - 1, kW, kW + 17, 2 * kW - 16, 2 * kW + 5}) {
        Bytes plain(size);
        for (size_t i = 0; i < size; ++i)
            plain[i] = static_cast<uint8_t>(i * 31 + i / 4093);
        ScratchFolder::Write(dir / "plain", plain);
        TransformFile(/*encrypt=*/true, key, iv, dir / "plain", dir / "cipher");
        EXPECT_EQ(ScratchFolder::Read(dir / "cipher"), AesCbc::Encrypt(key, iv, plain)) << size;
        TransformFile(/*encrypt=*/false, key, iv, dir / "cipher", dir / "back");
        EXPECT_EQ(ScratchFolder::Read(dir / "back"), plain) << size;
    }
    const Bytes plain = B("through a pipe, which has no offsets");
    const Bytes cipher = AesCbc::Encrypt(key, iv, plain);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], cipher.data(), cipher.size()), static_cast<ssize_t>(cipher.size()));
    close(ends[1]);
    TransformFile(/*encrypt=*/false, key, iv, "/dev/fd/" + std::to_string(ends[0]), dir / "back");
    close(ends[0]);
    EXPECT_EQ(ScratchFolder::Read(dir / "back"), plain);
}

// A refused or failed file transform raises and leaves the target and the folder as they were, also when
// the refusal (or a full disk) comes after the first windows have been written.
TEST(AesCbcTest, FailedFileFormsLeaveTheTargetAsItWas) {
    ScratchFolder dir;
    const Bytes key(32, 7), iv(16, 9);
    Bytes plain(2 * AesCbc::kFileWindowBytes + 5, 0x3c);
    const Bytes cipher = AesCbc::Encrypt(key, iv, plain);
    Bytes badPadding = cipher; // the last plain byte, the padding length 11, becomes 11 ^ 0x80
    badPadding[badPadding.size() - 17] ^= 0x80;
    const Bytes truncated(cipher.begin(), cipher.end() - 16);
    struct Case {
        const char* name;
        std::optional<Bytes> input; // none: no such file
        bool encrypt;
        bool io;               // an engine::IOException rather than an engine::CryptographicException
        uint64_t roomLeft = 0; // when not 0: the disk is full once this much is written
    };
    const Case cases[] = {
        {"ragged", Bytes(17, 1), false, false},
        {"bad-padding", badPadding, false, false},
        {"truncated", truncated, false, false},
        {"missing", std::nullopt, false, true},
        {"missing", std::nullopt, true, true},
        {"full", cipher, false, true, AesCbc::kFileWindowBytes + 100},
        {"full", cipher, true, true, AesCbc::kFileWindowBytes + 100},
    };
    const Bytes before = B("the target before");
    ScratchFolder::Write(dir / "out", before);
    for (const Case& c : cases) {
        if (c.input) ScratchFolder::Write(dir / c.name, *c.input);
        const auto entries = dir.Entries();
        auto run = [&] {
            std::optional<engine::fileio::ScopedFault> full;
            if (c.roomLeft) full.emplace(engine::fileio::Fault{dir.Path().string(), ENOSPC, c.roomLeft});
            TransformFile(c.encrypt, key, iv, dir / c.name, dir / "out");
        };
        if (c.roomLeft) {
            try {
                run();
                ADD_FAILURE() << "a full disk raised nothing";
            } catch (const engine::IOException& e) {
                EXPECT_EQ(std::string(e.what()), "cannot write " + dir / "out" + ": No space left on device");
            }
        } else if (c.io)
            EXPECT_THROW(run(), engine::IOException) << c.name;
        else
            EXPECT_THROW(run(), engine::CryptographicException) << c.name;
        EXPECT_EQ(ScratchFolder::Read(dir / "out"), before) << c.name;
        EXPECT_EQ(dir.Entries(), entries) << c.name;
    }
}

namespace {

// CBC over whole blocks without padding, one block after the other: the reference for the split decryption.
Bytes SequentialCbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(in.size());
    int n = 0;
    if (!in.empty()) EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

} // namespace

// Decryption splits the blocks over the pool: around the sizes where the split changes it gives the
// sequential bytes and removes the padding of the last block only; bad padding and bad lengths are refused.
TEST(AesCbcTest, SplitDecryptionMatchesTheSequentialOne) {
    const Bytes key(32, 0x5a), iv = kIv;
    constexpr size_t kChunkBlocks = AesCbc::kDecryptChunkBytes / 16; // a range shorter than two is not split
    struct Case {
        size_t blocks;
        Bytes tail; // the last plain bytes, written over the end of the padded plain text
        bool valid;
    };
    const Case cases[] = {
        {1, Bytes(16, 16), true}, // one whole block of padding: nothing left
        {1, {1}, true},
        {2 * kChunkBlocks - 1, {2, 2}, true},
        {2 * kChunkBlocks, {7, 5, 5, 5, 5, 5}, true},
        {2 * kChunkBlocks + 1, {16, 16, 16}, false}, // claims 16 bytes of padding, 13 of them not 16
        {2 * kChunkBlocks + 1, {3, 3, 3}, true},
        {5 * kChunkBlocks + 3, {9, 9, 9, 9, 9, 9, 9, 9, 9}, true},
        {5 * kChunkBlocks + 3, {0}, false},
        {5 * kChunkBlocks + 3, {17}, false},
        {1, {2, 3, 3}, false}, // byte 3 from the end is not 3
    };
    for (const Case& c : cases) {
        Bytes plain(c.blocks * 16);
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<uint8_t>(i * 131 + i / 4099);
        std::copy(c.tail.begin(), c.tail.end(), plain.end() - static_cast<long>(c.tail.size()));
        const Bytes cipher = SequentialCbc(true, key, iv, plain);
        ASSERT_EQ(SequentialCbc(false, key, iv, cipher), plain);
        if (!c.valid) {
            EXPECT_THROW(AesCbc::Decrypt(key, iv, cipher), engine::CryptographicException) << c.blocks;
            continue;
        }
        plain.resize(plain.size() - plain.back());
        EXPECT_EQ(AesCbc::Decrypt(key, iv, cipher), plain) << c.blocks << " blocks";
    }
    EXPECT_EQ(AesCbc::Decrypt(key, iv, {}), Bytes{});
    for (size_t ragged : {size_t{15}, 2 * AesCbc::kDecryptChunkBytes + 1})
        EXPECT_THROW(AesCbc::Decrypt(key, iv, Bytes(ragged)), engine::CryptographicException) << ragged;
}
