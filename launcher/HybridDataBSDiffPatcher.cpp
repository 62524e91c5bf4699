#include "launcher/HybridDataBSDiffPatcher.h"

#include "base/BSDiffPatch.h"
#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "launcher/ClaimableTask.h"

#include <exception>

namespace ZorvaHybrid {

namespace {
struct PatchOutput {
    std::vector<uint8_t> bytes;
    std::string md5; // empty when no check was asked for
};
} // namespace

// Moves both buffers into shared holders and delegates, so that the two constructors set up the
// same state.
HybridDataBSDiffPatcher::HybridDataBSDiffPatcher(std::optional<std::vector<uint8_t>> input,
                                                 std::optional<std::vector<uint8_t>> patch,
                                                 std::optional<std::string> outputHash, int32_t retryCount,
                                                 float timeout, bool checkInput)
    : HybridDataBSDiffPatcher(std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(input)),
                              std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(patch)),
                              std::move(outputHash), retryCount, timeout, checkInput) {}

HybridDataBSDiffPatcher::HybridDataBSDiffPatcher(SharedBytes input, SharedBytes patch,
                                                 std::optional<std::string> outputHash, int32_t retryCount,
                                                 float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput), _outputHash(std::move(outputHash)),
      _input(input ? std::move(input) : std::make_shared<const std::optional<std::vector<uint8_t>>>()),
      _patch(patch ? std::move(patch) : std::make_shared<const std::optional<std::vector<uint8_t>>>()) {}

std::vector<uint8_t> HybridDataBSDiffPatcher::ApplyAtOnce(std::span<const uint8_t> old,
                                                          std::span<const uint8_t> patch) {
    MemoryStream newData;
    return ApplyAtOnce(old, patch, newData);
}

std::vector<uint8_t> HybridDataBSDiffPatcher::ApplyAtOnce(std::span<const uint8_t> old,
                                                          std::span<const uint8_t> patch,
                                                          MemoryStream& into) {
    MemoryStream oldData = MemoryStream::OverView(old);
    BSDiffPatch::Apply(
        &oldData, [patch] { return std::make_unique<MemoryStream>(MemoryStream::OverView(patch)); }, &into);
    return into.TakeBytes();
}

void HybridDataBSDiffPatcher::DoCheckInput() {
    HybridDataOperator::DoCheckInput();
    CheckFail(!*_input || (*_input)->empty(), "Failed to patch, input not valid");
    CheckFail(!*_patch || (*_patch)->empty(), "Failed to patch, patch not valid");
}

engine::Routine HybridDataBSDiffPatcher::OperationAction() {
    const bool checkHash = _outputHash && !_outputHash->empty();
    if (!*_input || !*_patch) {
        Fail("Failed to patch, create task failed");
        co_return;
    }
    // The work shares the old data and the patch and owns its output, so the operator may be dropped while
    // it runs; its streams live inside it.
    auto apply = [checkHash](const std::vector<uint8_t>& input, const std::vector<uint8_t>& patch) {
        PatchOutput out{ApplyAtOnce(input, patch), {}};
        if (checkHash && !out.bytes.empty()) out.md5 = MD5Helper::Bytes2MD5(out.bytes);
        return out;
    };
    const auto work = [input = _input, patch = _patch, apply] { return apply(**input, **patch); };
    ClaimableTask<PatchOutput> task;
    try {
        task = ClaimableTask<PatchOutput>::Run(work);
    } catch (...) {
        Fail("Failed to patch, create task failed");
        co_return;
    }
    std::optional<PatchOutput> out;
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
    if (!task.IsCompleted() && task.TakeBack()) {
        // The deadline bounds waiting for the outside, never work on bytes that are here: a patch that no
        // pool thread has begun (the pool is held by other work) is applied beside the pool.
        // The apply is one call that cannot be cut into frames: it runs on a thread of its own, apart from
        // the held pool (its parallel parts then take their chunks on that thread).
        try {
            task = ClaimableTask<PatchOutput>::RunOnOwnThread(work);
        } catch (const std::exception&) {
            co_return; // no thread: no result, and the attempt has no outcome
        }
        co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
        out = task.TakeResult();
    } else {
        // One that runs is bounded by the bytes, and finishes.
        co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
        out = task.TakeResult();
    }
    if (out && !out->bytes.empty()) {
        result_ = std::move(out->bytes);
        if (checkHash && out->md5 != *_outputHash)
            Fail("Batch failed, hash not match result=" + out->md5 + " target=" + *_outputHash);
        else
            Succeed();
    }
}

} // namespace ZorvaHybrid
