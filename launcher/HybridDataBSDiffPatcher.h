// Applies a bsdiff 4.0 patch to the plain package data on a pool task and optionally checks the MD5 of
// the new data.
//
// The task shares its inputs and owns its output; the main thread looks at it once per frame and reads
// it only after it has completed. Deadline bounds no work on bytes that are here: a patch under way at
// Deadline is waited for (its time is bounded by the bytes), and one that no pool thread has begun by
// then (the pool is held by other work) is taken back and applied on a thread of its own. A refused
// patch or an empty result gives an attempt without outcome; a hash that differs is final, and Result
// keeps that output.
#pragma once

#include "base/ByteStream.h"
#include "launcher/HybridDataOperator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ZorvaHybrid {

class HybridDataBSDiffPatcher : public HybridDataOperator {
public:
    // outputHash: the expected MD5 text of Result; none or "" for no check.
    HybridDataBSDiffPatcher(std::optional<std::vector<uint8_t>> input,
                            std::optional<std::vector<uint8_t>> patch, std::optional<std::string> outputHash,
                            int32_t retryCount, float timeout, bool checkInput);
    // The same over old data and a patch shared with the caller (no copy); a null pointer is none.
    HybridDataBSDiffPatcher(SharedBytes input, SharedBytes patch, std::optional<std::string> outputHash,
                            int32_t retryCount, float timeout, bool checkInput);

    // The new data of the last attempt that produced some.
    const std::optional<std::vector<uint8_t>>& Result() const { return result_; }
    // Moves Result out; Result is none afterwards.
    std::optional<std::vector<uint8_t>> TakeResult() { return std::exchange(result_, std::nullopt); }
    std::string LogTag() const override { return "HybridDataBSDiffPatcher"; }

    // The new data of `patch` applied to `old`, on the calling thread, written through `into` (an empty
    // stream) when one is given; raises what BSDiffPatch::Apply raises.
    static std::vector<uint8_t> ApplyAtOnce(std::span<const uint8_t> old, std::span<const uint8_t> patch);
    static std::vector<uint8_t> ApplyAtOnce(std::span<const uint8_t> old, std::span<const uint8_t> patch,
                                            MemoryStream& into);

protected:
    engine::Routine OperationAction() override;
    void DoCheckInput() override;

private:
    std::optional<std::vector<uint8_t>> result_;
    const std::optional<std::string> _outputHash;
    SharedBytes _input;
    SharedBytes _patch;
};

} // namespace ZorvaHybrid
