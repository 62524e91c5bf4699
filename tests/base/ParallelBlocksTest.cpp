// Work split over blocks: every block is run once, whatever the split, and a chunk's failure reaches the
// caller.
#include "base/ParallelBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(ParallelBlocksTest, RunsEveryBlockOnceAndRaisesAChunksFailureAfterAllEnded) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{1000}, size_t{4099}}) {
        std::vector<std::atomic<int>> runs(count);
        ParallelBlocks(count, 4, [&](size_t begin, size_t end) {
            ASSERT_LT(begin, end);
            for (size_t i = begin; i < end; ++i)
                ++runs[i];
        });
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(runs[i], 1) << count << " blocks, block " << i;
    }

    std::atomic<size_t> ran{0};
    EXPECT_THROW(ParallelBlocks(1000, 4,
                                [&](size_t begin, size_t end) {
                                    ran += end - begin;
                                    if (begin == 0) throw std::runtime_error("chunk failed");
                                }),
                 std::runtime_error);
    EXPECT_EQ(ran, 1000u); // the other chunks still ran, and had ended before the call returned
}
