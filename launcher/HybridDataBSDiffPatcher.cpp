#include "launcher/HybridDataBSDiffPatcher.h"

#include "base/BSDiffPatch.h"
#include "base/MD5Helper.h"
#include "engine/core/Errors.h"
#include "engine/tasks/Task.h"

namespace ZorvaHybrid {

namespace {
struct PatchOutput {
    std::vector<uint8_t> bytes;
    std::string md5; // empty when no check was asked for
};
} // namespace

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
    : HybridDataOperator(retryCount, timeout, checkInput),
      _outputHash(std::move(outputHash)),
      _input(input ? std::move(input) : std::make_shared<const std::optional<std::vector<uint8_t>>>()),
      _patch(patch ? std::move(patch) : std::make_shared<const std::optional<std::vector<uint8_t>>>()) {}

std::vector<uint8_t> HybridDataBSDiffPatcher::ApplyAtOnce(std::span<const uint8_t> old,
                                                          std::span<const uint8_t> patch) {
    MemoryStream newData;
    return ApplyAtOnce(old, patch, newData);
}

std::vector<uint8_t> HybridDataBSDiffPatcher::ApplyAtOnce(std::span<const uint8_t> old,
                                                          std::span<const uint8_t> patch, MemoryStream& into) {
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
    engine::Task<PatchOutput> task;
    try {
        if (!*_input) throw engine::ArgumentNullException("input");
        if (!*_patch) throw engine::ArgumentNullException("patch");
        // The task shares the old data and the patch, so an attempt that gives up at Deadline may leave it
        // running; its streams live inside it.
        task = engine::Task<PatchOutput>::Run([input = _input, patch = _patch, checkHash] {
            PatchOutput out{ApplyAtOnce(**input, **patch), {}};
            if (checkHash && !out.bytes.empty()) out.md5 = MD5Helper::Bytes2MD5(out.bytes);
            return out;
        });
    } catch (...) {
        task = {};
    }
    if (!task.Valid()) {
        Fail("Failed to patch, create task failed");
        co_return;
    }
    co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
    if (task.IsCompletedSuccessfully() && !task.Result()->bytes.empty()) {
        PatchOutput& out = *task.Result();
        result_ = std::move(out.bytes);
        if (checkHash && out.md5 != *_outputHash)
            Fail("Batch failed, hash not match result=" + out.md5 + " target=" + *_outputHash);
        else
            Succeed();
    }
    SafeDispose(task);
}

} // namespace ZorvaHybrid
