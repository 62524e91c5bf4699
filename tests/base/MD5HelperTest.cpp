#include "base/MD5Helper.h"

#include "engine/core/Errors.h"
#include "engine/io/FileIo.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include <openssl/evp.h>

namespace {

std::string Md5sum(const std::string& file) {
    std::string cmd = "md5sum '" + file + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[64] = {};
    std::string out = std::fgets(buf, sizeof buf, p) ? std::string(buf, 32) : "";
    ::pclose(p);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Bytes of a repeatable pattern, block by block.
void Pattern(std::vector<uint8_t>& block, int index) {
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>((i * 31 + static_cast<size_t>(index) * 7) >> 3);
}

} // namespace

TEST(MD5HelperTest, KnownTextsAndBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd",
         "7ECA689F0D3389D9DEA66AE112E5CFD7"}, // UTF-8 bytes, as md5sum hashes them
    };
    for (auto& [text, md5] : cases) {
        EXPECT_EQ(MD5Helper::String2MD5(text), md5) << text;
        EXPECT_EQ(MD5Helper::Bytes2MD5(std::vector<uint8_t>(text.begin(), text.end())), md5);
    }
    EXPECT_EQ(MD5Helper::Bytes2String(std::vector<uint8_t>{0x00, 0x0f, 0xa5, 0xff}), "000FA5FF");
}

TEST(MD5HelperTest, FileDigestAgreesWithMd5sum) {
    ScratchFolder dir;
    // Read in line, and read ahead on a thread (from 4 MiB) through a ring of 8 slots of 256 KiB: more than
    // one buffer, or several rings of them, and not a whole number of either. The bytes never repeat, so a
    // slot written again before it was digested gives another digest.
    constexpr size_t kRing = 8 << 18;
    std::mt19937 rng(7);
    for (size_t size : {size_t(3 << 20) + 17, size_t(4 << 20), 5 * kRing + (1 << 18), 7 * kRing + 4097}) {
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng() >> 24);
        ScratchFolder::Write(dir / "f", bytes);
        EXPECT_EQ(MD5Helper::File2MD5(dir / "f"), Md5sum(dir / "f")) << size;
    }
    ScratchFolder::Write(dir / "empty", {});
    EXPECT_EQ(MD5Helper::File2MD5(dir / "empty"), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(MD5HelperTest, FileDigestStreamsFromAPipe) {
    // A FIFO has no size and cannot be read whole up front: only a streaming digest gets it right.
    ScratchFolder dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr int kBlocks = 40;
    std::vector<uint8_t> block(1 << 20);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    for (int i = 0; i < kBlocks; ++i) {
        Pattern(block, i);
        EVP_DigestUpdate(ctx, block.data(), block.size());
    }
    unsigned char digest[16];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);

    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        std::vector<uint8_t> b(1 << 20);
        for (int i = 0; i < kBlocks; ++i) {
            Pattern(b, i);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
    });
    std::string md5 = MD5Helper::File2MD5(fifo);
    writer.join();
    EXPECT_EQ(md5, MD5Helper::Bytes2String({digest, len}));
}

TEST(MD5HelperTest, MissingFileRaises) {
    ScratchFolder dir;
    EXPECT_THROW(MD5Helper::File2MD5(dir / "missing"), engine::FileNotFoundException);
    EXPECT_THROW(MD5Helper::File2MD5(dir.Path().string()), engine::IOException); // a folder cannot be read
}

// A read error is raised, never hashed as if the file ended there: both for a small file and for one large
// enough to be read ahead on a thread of its own.
TEST(MD5HelperTest, AReadErrorRaises) {
    ScratchFolder dir;
    for (const size_t size : {size_t{100} << 10, size_t{6} << 20}) {
        ScratchFolder::Write(dir / "f", std::vector<uint8_t>(size, 7));
        engine::fileio::ScopedFault fault({.under = dir.Path(), .readErrno = EIO, .readAfter = 70 << 10});
        try {
            MD5Helper::File2MD5(dir / "f");
            ADD_FAILURE() << size << ": no error";
        } catch (const engine::IOException& e) {
            EXPECT_NE(std::string(e.what()).find("Input/output error"), std::string::npos) << e.what();
        }
    }
}
