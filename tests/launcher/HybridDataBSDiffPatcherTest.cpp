// The patcher: a bsdiff 4.0 patch made with the bsdiff tool, the result hash check and patches that fail; its
// deadline bounds no work on bytes that are here, also when every worker thread is held by other work.
#include "launcher/HybridDataBSDiffPatcher.h"

#include "base/MD5Helper.h"
#include "engine/tasks/ThreadPool.h"
#include "support/BytesOf.h"
#include "support/FixtureFiles.h"
#include "support/HeldPoolThreads.h"
#include "support/ManualFrameRunner.h"
#include "support/XorshiftBytes.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

// The patch below was made from exactly these two texts. Changing a single character in either of
// them requires a new patch, or the tests that apply it will fail.
const ByteArray kOld = BytesOf("The old package data, version one. 0123456789");
const ByteArray kNew = BytesOf("The new package data, version two! 0123456789 and more");
// bsdiff old new patch
const ByteArray kPatch = {
    0x42, 0x53, 0x44, 0x49, 0x46, 0x46, 0x34, 0x30, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x5a, 0x68, 0x39,
    0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x8a, 0x33, 0x09, 0xe7, 0x00, 0x00, 0x08, 0xf0, 0x40, 0x58, 0x20, 0x00,
    0x00, 0x80, 0x02, 0x40, 0x00, 0x20, 0x00, 0x21, 0x28, 0x1e, 0x90, 0x86, 0x03, 0x97, 0x42, 0x92, 0x4f, 0x17,
    0x72, 0x45, 0x38, 0x50, 0x90, 0x8a, 0x33, 0x09, 0xe7, 0x42, 0x5a, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53,
    0x59, 0xbc, 0x98, 0x18, 0x3b, 0x00, 0x00, 0x00, 0x60, 0x00, 0xc2, 0xb0, 0x08, 0x00, 0x08, 0x20, 0xa0, 0x00,
    0x31, 0x06, 0x4c, 0x40, 0xd3, 0x4d, 0x19, 0x16, 0xda, 0x14, 0x09, 0xcd, 0x8a, 0x75, 0xf8, 0xbb, 0x92, 0x29,
    0xc2, 0x84, 0x85, 0xe4, 0xc0, 0xc1, 0xd8, 0x42, 0x5a, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0xee,
    0x68, 0xc6, 0xba, 0x00, 0x00, 0x00, 0x11, 0x80, 0x40, 0x00, 0x26, 0x03, 0x90, 0x00, 0x20, 0x00, 0x31, 0x0c,
    0x08, 0x21, 0x82, 0x68, 0x91, 0x94, 0xce, 0xbe, 0x2e, 0xe4, 0x8a, 0x70, 0xa1, 0x21, 0xdc, 0xd1, 0x8d, 0x74};
// A valid patch to 0 bytes: the header with new size 0 and three empty bzip2 blocks.
const ByteArray kEmptyResultPatch = {
    0x42, 0x53, 0x44, 0x49, 0x46, 0x46, 0x34, 0x30, 0x0e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0e, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x5a, 0x68, 0x39,
    0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0x00, 0x00, 0x00, 0x00, 0x42, 0x5a, 0x68, 0x39, 0x17, 0x72, 0x45, 0x38,
    0x50, 0x90, 0x00, 0x00, 0x00, 0x00, 0x42, 0x5a, 0x68, 0x39, 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0x00, 0x00,
    0x00, 0x00};

// The fixture "sparse.patch" of the bsdiff tests: one 4 MiB diff run over several bzip2 blocks.
std::pair<ByteArray, ByteArray> SparseCase() {
    ByteArray old = XorshiftBytes(3, 4 << 20);
    ByteArray neu = old;
    ByteArray delta = XorshiftBytes(5, neu.size() / 16);
    for (size_t i = 0; i < neu.size(); i += 16)
        neu[i] = static_cast<uint8_t>(neu[i] + 1 + delta[i / 16] % 8);
    return {old, neu};
}

class HybridDataBSDiffPatcherTest : public ::testing::Test {
protected:
    // Builds a patcher and runs it to its end, so callers can look at the outcome straight away.
    // The fixed arguments are three attempts, a limit of 30 seconds and the input check switched
    // on.
    std::shared_ptr<HybridDataBSDiffPatcher> Patch(std::optional<ByteArray> input, std::optional<ByteArray> patch,
                                                   std::optional<std::string> hash) {
        auto patcher = std::make_shared<HybridDataBSDiffPatcher>(std::move(input), std::move(patch), std::move(hash),
                                                                 3, 30, true);
        // A true result from the runner means that the routine ended, not that the patch worked;
        // callers check Success() or Error() for that. EXPECT is used because ASSERT cannot return
        // from a function that has a return value.
        EXPECT_TRUE(runner_.Run(patcher->Operation()));
        return patcher;
    }
    ManualFrameRunner runner_;
};

TEST_F(HybridDataBSDiffPatcherTest, AppliesThePatchAndChecksTheHash) {
    for (std::optional<std::string> hash : {std::optional<std::string>(MD5Helper::Bytes2MD5(kNew)),
                                            std::optional<std::string>("")}) {
        auto patcher = Patch(kOld, kPatch, hash);
        EXPECT_TRUE(patcher->Success());
        EXPECT_EQ(patcher->Result(), kNew);
    }
}

TEST_F(HybridDataBSDiffPatcherTest, WrongExpectedHashFailsFinallyAndKeepsTheResult) {
    // The mismatch is reported with its own text instead of the attempt limit's, so it ends the
    // operation at once: the same inputs would give the same hash again. The patched bytes stay
    // readable after this failure, so a caller must check Success() before using Result().
    auto patcher = Patch(kOld, kPatch, "00000000000000000000000000000000");
    EXPECT_EQ(patcher->Error(), std::optional<std::string>("Batch failed, hash not match result=" +
                                                           MD5Helper::Bytes2MD5(kNew) +
                                                           " target=00000000000000000000000000000000"));
    EXPECT_EQ(patcher->Result(), kNew);
}

TEST_F(HybridDataBSDiffPatcherTest, RefusedPatchOrEmptyResultHasNoOutcome) {
    // The text is longer than the 32-byte header of a bsdiff patch, so it has to be refused for
    // its content and not for being too short.
    const ByteArray notAPatch = BytesOf("not a bsdiff patch at all, but long enough for a header");
    // Neither patch sets an outcome during an attempt, so the loop goes on until its three
    // attempts are used up, and the error names that limit rather than the cause. An empty result
    // counts as a failure even though the patch itself is well formed.
    for (const ByteArray& patch : {notAPatch, kEmptyResultPatch}) {
        auto patcher = Patch(kOld, patch, std::nullopt);
        EXPECT_FALSE(patcher->Success());
        EXPECT_EQ(patcher->Error(), std::optional<std::string>("Operation failed, max retry reached :3"));
        EXPECT_FALSE(patcher->Result().has_value());
    }
}

TEST_F(HybridDataBSDiffPatcherTest, SharedInputsAndMovedOutResult) {
    // This constructor takes shared, read-only data, so large inputs can be used by several owners
    // without a copy. The const also keeps the patcher from moving the bytes out.
    auto input = std::make_shared<const std::optional<ByteArray>>(kOld);
    auto patch = std::make_shared<const std::optional<ByteArray>>(kPatch);
    auto patcher = std::make_shared<HybridDataBSDiffPatcher>(input, patch, MD5Helper::Bytes2MD5(kNew), 3, 30, true);
    ASSERT_TRUE(runner_.Run(patcher->Operation()));
    EXPECT_TRUE(patcher->Success());
    // TakeResult moves the bytes out and leaves Result() empty, so it can deliver them once. Code
    // that still needs Result() must read it first.
    EXPECT_EQ(patcher->TakeResult(), kNew);
    EXPECT_FALSE(patcher->Result().has_value());
    // The first star reaches the optional and the second its bytes, which must be unchanged after
    // patching.
    EXPECT_EQ(**input, kOld);

    // Null shares are no data.
    auto none = std::make_shared<HybridDataBSDiffPatcher>(nullptr, patch, std::nullopt, 3, 30, true);
    ASSERT_TRUE(runner_.Run(none->Operation()));
    EXPECT_EQ(none->Error(), std::optional<std::string>("Failed to patch, input not valid"));
}

TEST_F(HybridDataBSDiffPatcherTest, InputCheckTexts) {
    // An array of no bytes is refused just like missing data. The two texts tell which of the
    // inputs was at fault, and neither case gets as far as an attempt.
    EXPECT_EQ(Patch(ByteArray{}, kPatch, std::nullopt)->Error(),
              std::optional<std::string>("Failed to patch, input not valid"));
    EXPECT_EQ(Patch(kOld, std::nullopt, std::nullopt)->Error(),
              std::optional<std::string>("Failed to patch, patch not valid"));
}

// One attempt only (a second one would fail the operator): the first look at the task comes at 31 s of a
// 30 s limit, long before the pool can apply a 4 MiB patch. The patch under way finishes and is taken.
TEST_F(HybridDataBSDiffPatcherTest, APatchThatOutlivesTheDeadlineSucceedsInItsAttempt) {
    const auto [old, neu] = SparseCase();
    auto patcher = std::make_shared<HybridDataBSDiffPatcher>(
        old, ReadFixtureFile(FixtureFolder("bsdiff") + "sparse.patch"), MD5Helper::Bytes2MD5(neu), 1, 30,
        true);
    ASSERT_TRUE(runner_.Run(patcher->Operation(), 1e9, /*dt=*/31));
    EXPECT_TRUE(patcher->Success()) << patcher->Error().value_or("");
    EXPECT_EQ(patcher->Result(), neu);
}

// No worker thread is free for the patch at all: past the deadline the attempt applies it beside the pool,
// with the pool's answers: the new data, a final failure for a wrong hash, no outcome for a refused patch.
// One attempt each.
TEST_F(HybridDataBSDiffPatcherTest, WithEveryWorkerHeldTheAttemptStillAppliesThePatch) {
    const auto [old, neu] = SparseCase();
    const ByteArray sparse = ReadFixtureFile(FixtureFolder("bsdiff") + "sparse.patch");
    const std::string zeros = "00000000000000000000000000000000";
    struct Case {
        const char* name;
        ByteArray input, patch, result;
        std::optional<std::string> hash, error; // error none: success with `result`
    };
    const Case cases[] = {
        {"small", kOld, kPatch, kNew, MD5Helper::Bytes2MD5(kNew), std::nullopt},
        {"sparse", old, sparse, neu, std::nullopt, std::nullopt},
        {"wrong hash", kOld, kPatch, kNew, zeros,
         "Batch failed, hash not match result=" + MD5Helper::Bytes2MD5(kNew) + " target=" + zeros},
        {"refused",
         kOld,
         BytesOf("not a bsdiff patch at all, but long enough for a header"),
         {},
         std::nullopt,
         "Operation failed, max retry reached :1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualFrameRunner runner;
        auto input = std::make_shared<const std::optional<ByteArray>>(c.input);
        std::weak_ptr<const std::optional<ByteArray>> watch = input;
        auto patcher = std::make_shared<HybridDataBSDiffPatcher>(
            std::move(input), std::make_shared<const std::optional<ByteArray>>(c.patch), c.hash, 1, 30, true);
        {
            HeldPoolThreads held(HeldPoolThreads::WorkerCap());
            ASSERT_TRUE(runner.Run(patcher->Operation(), 600, /*dt=*/0.5)) << "the step never ended";
            EXPECT_EQ(patcher->Error(), c.error);
            if (!c.error) EXPECT_EQ(patcher->Result(), c.result);
            // The task taken back, still queued, holds no package.
            patcher.reset();
            EXPECT_TRUE(watch.expired());
        }
    }
    HeldPoolThreads drained(HeldPoolThreads::WorkerCap()); // every thread in here: the patches taken back have let go
}

} // namespace
