// The patch applied to the local data in one pass: the new data when every part succeeds, and none
// (the caller's signal to go step by step) whenever one part fails or differs, or a stop was asked for;
// with the pool free and with every worker thread busy (the lanes then run one after the other on the
// caller, the hash lane first, so that one giving the stored bytes back too early shows).
#include "launcher/HybridOverlappedPatch.h"

#include "base/MD5Helper.h"
#include "engine/tasks/ThreadPool.h"
#include "support/BytesOf.h"
#include "support/HeldPoolThreads.h"
#include "support/HybridPackageFixture.h"
#include "support/ScratchFolder.h"
#include "support/XorshiftBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stop_token>

using namespace ZorvaHybrid;

namespace {

TEST(HybridOverlappedPatchTest, GivesTheNewDataOnlyWhenEveryPartSucceeds) {
    UseTestCipher();
    ScratchFolder scratch;
    // Several hash pieces and decryption chunks, so that stored bytes are given back while the hash runs.
    const ByteArray oldPlain = XorshiftBytes(7, 3 << 20);
    ByteArray newPlain = oldPlain;
    for (size_t i = 0; i < newPlain.size(); i += 977)
        newPlain[i] ^= 0x5a;
    const auto v1 = TestPackage::Make({}, {oldPlain}, 1), v2 = TestPackage::Make({}, {newPlain}, 2);
    const ByteArray patch = MakeBsdiffPatch(v1.plain, v2.plain, scratch.Path().string());
    ByteArray longer = v1.data;
    longer.resize(longer.size() + 16, 0x10);
    const ByteArray notCipher = BytesOf("twenty-one bytes long");
    const std::string stored = (scratch.Path() / "stored").string();

    struct Case {
        const char* name;
        ByteArray file; // none written when empty
        int64_t storedLength;
        std::string storedHash;
        ByteArray patch;
        int64_t newLength;
        bool patched;
        bool stopped = false;
    };
    const int64_t oldLength = v1.LengthOut(), newLength = static_cast<int64_t>(v2.plain.size());
    const Case cases[] = {
        {"every part succeeds", v1.data, oldLength, v1.HashOut(), patch, newLength, true},
        {"the stored bytes hash otherwise", v1.data, oldLength, v2.HashOut(), patch, newLength, false},
        {"the file is missing", {}, oldLength, v1.HashOut(), patch, newLength, false},
        // Its first storedLength bytes are the data, but the file is not.
        {"the file goes on after the data", longer, oldLength, v1.HashOut(), patch, newLength, false},
        {"the stored bytes do not decrypt", notCipher, 21, MD5Helper::Bytes2MD5(notCipher), patch, newLength,
         false},
        {"the patch is none", v1.data, oldLength, v1.HashOut(), BytesOf("not a patch"), newLength, false},
        {"the new data has another length", v1.data, oldLength, v1.HashOut(), patch, newLength + 1, false},
        {"a stop was asked for", v1.data, oldLength, v1.HashOut(), patch, newLength, false, true},
    };
    int workers = 0, io = 0;
    engine::ThreadPool::GetMaxThreads(workers, io);
    for (bool busy : {false, true}) {
        std::optional<HeldPoolThreads> held;
        if (busy) held.emplace(workers);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (busy ? ", every worker thread busy" : ""));
            std::filesystem::remove(stored);
            if (!c.file.empty()) ScratchFolder::Write(stored, c.file);
            std::stop_source stop;
            if (c.stopped) stop.request_stop();
            auto result = HybridOverlappedPatch::Apply(stored, c.storedLength, c.storedHash, c.patch,
                                                       c.newLength, stop.get_token());
            ASSERT_EQ(result.has_value(), c.patched);
            if (c.patched) {
                EXPECT_TRUE(*result == v2.plain);
            }
        }
    }
}

} // namespace
