// HybridStart: the update of the local copy of the game-code package from the CDN, by patch or in full.
#include "launcher/HybridStart.h"

#include "base/BinarySerializer.h"
#include "base/HybridManifest.h"
#include "base/RuntimeData.h"
#include "launcher/ClaimableTask.h"
#include "launcher/HybridDataBSDiffPatcher.h"
#include "launcher/HybridDataCryptor.h"
#include "launcher/HybridDataWriter.h"
#include "launcher/HybridOverlappedPatch.h"
#include "launcher/HybridPatchList.h"
#include "launcher/HybridWebDataReader.h"
#include "launcher/PoolRelease.h"
#include "launcher/SimpleLog.h"
#include "launcher/WaitUntilSuccess.h"

#include <algorithm>
#include <stop_token>

namespace ZorvaHybrid {

std::string HybridStart::CurrentRemoteDataRoot() const {
    if (!_remoteDataRoots || _currentRemoteDataRootIndex < 0 ||
        static_cast<size_t>(_currentRemoteDataRootIndex) >= _remoteDataRoots->size())
        return {};
    return (*_remoteDataRoots)[static_cast<size_t>(_currentRemoteDataRootIndex)];
}

void HybridStart::ToggleRemoteDataRoot() {
    ++_currentRemoteDataRootIndex;
    if (_currentRemoteDataRootIndex >= _rdrCount) _currentRemoteDataRootIndex = 0;
}

namespace {
// Steps 9 and 10 at once (HybridOverlappedPatch) on a pool task; *patched gets the new data only when
// every part succeeded. Waits no longer than an operator's shortest time limit for it: a pass still running
// then (a slow device) is stopped, and this ends only once it has let go of its buffers, so that the steps
// one after the other never run beside it; a pass that no pool thread has begun by then (the pool is held
// by other work) is taken back and never runs. Logs which of the two gives the new data.
engine::Routine PatchAtOnce(std::string path, int32_t storedLength, std::string storedHash,
                            HybridDataOperator::SharedBytes patch, int32_t newLength,
                            std::optional<std::vector<uint8_t>>* patched) {
    if (!patch || !*patch) co_return;
    std::stop_source stop;
    auto task = ClaimableTask<std::optional<std::vector<uint8_t>>>::Run(
        [path = std::move(path), storedLength, storedHash = std::move(storedHash), patch, newLength,
         stop = stop.get_token()] {
            return HybridOverlappedPatch::Apply(path, storedLength, storedHash, **patch, newLength, stop);
        });
    const float deadline =
        HybridDataOperator::Now() + WaitUntilSuccess<HybridDataBSDiffPatcher>::_MIN_TIMEOUT;
    co_await HybridDataOperator::UntilDoneOrPast(deadline, [&task] { return task.IsCompleted(); });
    const bool late = !task.IsCompleted();
    if (late) {
        stop.request_stop();
        // A pass under way sees the stop at its next piece of work: this wait is bounded by that piece.
        if (!task.TakeBack()) co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
    }
    if (auto result = task.TakeResult()) *patched = std::move(*result);
    SimpleLog::Log(*patched ? "Update: the patch applied in one pass"
                   : late ? "Update: the one-pass patch was stopped at its time limit; applying step by step"
                          : "Update: the one-pass patch gave no result; applying step by step");
}
} // namespace

engine::Routine HybridStart::RefillPatchBase(std::optional<std::vector<uint8_t>>* base,
                                             std::string localHashOut, std::function<void(bool)> answer,
                                             bool finish) {
    if (!*base)
        co_await LoadSafeFile(
            _LOCAL_DATA_PATH, std::nullopt, localHashOut, [](const std::vector<uint8_t>&) { return true; },
            base);
    answer(finish);
}

engine::Routine HybridStart::UpdateHybridData() {
    const std::string id = RuntimeData::HybridID();
    const std::string localHashOut = localManifest_ ? localManifest_->HashOut().value_or("") : std::string();
    const int32_t localLengthOut = localManifest_ ? localManifest_->LengthOut() : 0;

    std::optional<std::vector<uint8_t>> latestManifestData;
    std::shared_ptr<HybridManifest> latestManifest;
    std::string patchContent;
    std::optional<std::string> patchHashOut;
    int32_t patchLength = -1;
    HybridDataOperator::SharedBytes patchData;
    std::optional<std::vector<uint8_t>> localDataOut;
    std::optional<std::vector<uint8_t>> latestDataBytesIn;
    std::optional<std::vector<uint8_t>> latestDataBytesOut;

    // 1. The remote manifest; each reader takes the next root in turn.
    SetProcess("Checking resource", 0.2f);
    co_await WaitUntilSuccess<HybridWebDataReader>::Run(
        [&](int32_t retry, int32_t timeout) {
            ToggleRemoteDataRoot();
            return std::make_shared<HybridWebDataReader>(CurrentRemoteDataRoot() + "/" + id + "/m",
                                                         std::nullopt, retry, static_cast<float>(timeout),
                                                         /*checkInput=*/true, _MAX_MANIFEST_BYTES);
        },
        [&](const std::shared_ptr<HybridWebDataReader>& op) {
            if (!op->Data() || op->Data()->empty()) return false;
            latestManifestData = op->Data();
            return true;
        },
        StepChooser("[HT-004] read secondary m failed",
                    std::to_string(_rdrCount) + "==" + _rdrDesc + "==" + id + "/m"),
        -1, -1, 0, 0, -1);

    // 2. Decode it; a manifest that never decodes keeps this step failing (no new download).
    co_await WaitUntilSuccess<HybridDataCryptor>::Run(
        [&](int32_t retry, int32_t timeout) {
            return std::make_shared<HybridDataCryptor>(/*isEncrypt=*/false, latestManifestData, std::nullopt,
                                                       retry, static_cast<float>(timeout),
                                                       /*checkInput=*/true);
        },
        [&](const std::shared_ptr<HybridDataCryptor>& op) {
            if (!op->Result() || op->Result()->empty()) return false;
            auto record = ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(*op->Result());
            if (!record || !record->HashOut() || record->HashOut()->empty()) return false;
            latestManifest = std::move(record);
            return true;
        },
        StepChooser("[HT-005] check part2 m failed"), -1, -1, 0, 0, -1);

    // 3. Nothing to do when the remote package is the local one.
    if (*latestManifest->HashOut() == localHashOut) co_return;
    const std::string root = CurrentRemoteDataRoot();
    const std::string remoteHashOut = *latestManifest->HashOut();

    // 4. The patch list, from the root that served the manifest.
    SetProcess("Checking resource", 0.3f);
    const std::string listUrl = root + "/" + id + "/patch/__list";
    co_await WaitUntilSuccess<HybridWebDataReader>::Run(
        [&](int32_t retry, int32_t timeout) {
            return std::make_shared<HybridWebDataReader>(listUrl, std::nullopt, retry,
                                                         static_cast<float>(timeout),
                                                         /*checkInput=*/true, _MAX_MANIFEST_BYTES);
        },
        [&](const std::shared_ptr<HybridWebDataReader>& op) {
            if (op->Data() && !op->Data()->empty())
                patchContent.assign(op->Data()->begin(), op->Data()->end());
            return true;
        },
        StepChooser("[HT-006] read part2 p list failed", listUrl), -1, -1, 0, 0, -1);

    // 5. The patch from the local version, when the list offers one.
    HybridPatchList::Choice choice = HybridPatchList::Pick(patchContent, localHashOut, localLengthOut);
    patchHashOut = choice.hashOut;
    patchLength = choice.length;

    SetProcess("Checking resource", 0.4f);
    if (patchLength >= 1) {
        // 7. Download the patch.
        SetProcess("Applying resource change", 0.45f);
        const std::string patchUrl = root + "/" + id + "/patch/" + localHashOut;
        co_await WaitUntilSuccess<HybridWebDataReader>::Run(
            [&](int32_t retry, int32_t timeout) {
                return std::make_shared<HybridWebDataReader>(patchUrl, patchHashOut, retry,
                                                             static_cast<float>(timeout), /*checkInput=*/true,
                                                             static_cast<uint64_t>(patchLength));
            },
            [&](const std::shared_ptr<HybridWebDataReader>& op) {
                if (!op->Data() || op->Data()->size() != static_cast<size_t>(patchLength)) return false;
                patchData = std::make_shared<const std::optional<std::vector<uint8_t>>>(op->TakeData());
                return true;
            },
            StepChooser("[HT-007] read part2 p failed", patchUrl), -1, -1, 0, 0, -1);

        // 8. Decrypt it.
        SetProcess("Applying resource change", 0.5f);
        co_await WaitUntilSuccess<HybridDataCryptor>::Run(
            [&](int32_t retry, int32_t timeout) {
                return std::make_shared<HybridDataCryptor>(/*isEncrypt=*/false, patchData, std::nullopt,
                                                           retry, static_cast<float>(timeout),
                                                           /*checkInput=*/true);
            },
            [&](const std::shared_ptr<HybridDataCryptor>& op) {
                if (!op->Result() || op->Result()->empty()) return false;
                patchData = std::make_shared<const std::optional<std::vector<uint8_t>>>(op->TakeResult());
                return true;
            },
            StepChooser("[HT-008] check part2 p failed"), -1, -1, 0, 0, -1);

        // 9, 10 at once: the local data's MD5 check runs beside its decryption and the patch apply, and
        // their result is taken only when every part succeeded. Otherwise the two steps run one after the
        // other, as below, and their checks give the failure texts and retries.
        SetProcess("Applying resource change", 0.55f);
        co_await PatchAtOnce(_LOCAL_DATA_PATH, localLengthOut, localHashOut, patchData,
                             latestManifest->LengthIn(), &latestDataBytesIn);
        if (!latestDataBytesIn) {
            // 9. The decrypted local data is the base of the patch.
            co_await LoadSafeFile(
                _LOCAL_DATA_PATH, std::nullopt, localHashOut,
                [](const std::vector<uint8_t>&) { return true; }, &localDataOut);

            // 10. Apply it; the new plain data must be exactly LengthIn long. Patching takes a few times the
            // package already, so no copy of the base is kept beside it: the patcher takes the base, and when
            // a round fails the base is read again (after the retry dialog's answer) for the next round's
            // patcher.
            std::shared_ptr<HybridDataBSDiffPatcher> patched;
            auto retryDialog = StepChooser("[HT-009] apply part2 p failed");
            co_await WaitUntilSuccess<HybridDataBSDiffPatcher>::Run(
                [&](int32_t retry, int32_t timeout) -> std::shared_ptr<HybridDataBSDiffPatcher> {
                    if (!localDataOut) return nullptr; // this round's patcher has it
                    auto input = std::make_shared<const std::optional<std::vector<uint8_t>>>(
                        std::exchange(localDataOut, std::nullopt));
                    return std::make_shared<HybridDataBSDiffPatcher>(
                        std::move(input), patchData, std::nullopt, retry, static_cast<float>(timeout),
                        /*checkInput=*/true);
                },
                [&](const std::shared_ptr<HybridDataBSDiffPatcher>& op) {
                    if (!op->Result() ||
                        op->Result()->size() != static_cast<size_t>(latestManifest->LengthIn()))
                        return false;
                    patched = op;
                    return true;
                },
                [&](const std::string& text, std::function<void(bool)> answer) {
                    retryDialog(text, [this, base = &localDataOut, localHashOut, answer](bool finish) {
                        StartCoroutine(RefillPatchBase(base, localHashOut, answer, finish));
                    });
                },
                -1, -1, 0, 0, -1);
            co_await ReleaseOnPool(localDataOut);
            latestDataBytesIn = patched->TakeResult();
            // The patcher still holds the old data.
            co_await ReleaseOnPool(std::move(patched));
        }
        patchData.reset();

        // 11. Encrypt the new data again; equal plain bytes give equal cipher text, so it must hash as the
        // remote data does. The first cryptor takes the new data; a later one shares its predecessor's.
        SetProcess("Applying resource change", 0.6f);
        std::shared_ptr<HybridDataCryptor> last, encrypted;
        co_await WaitUntilSuccess<HybridDataCryptor>::Run(
            [&](int32_t retry, int32_t timeout) {
                HybridDataOperator::SharedBytes source;
                if (latestDataBytesIn)
                    source = std::make_shared<const std::optional<std::vector<uint8_t>>>(
                        std::exchange(latestDataBytesIn, std::nullopt));
                else if (last)
                    source = last->SharedSource(); // a later cryptor, after a failure
                last = std::make_shared<HybridDataCryptor>(/*isEncrypt=*/true, std::move(source),
                                                           remoteHashOut, retry, static_cast<float>(timeout),
                                                           /*checkInput=*/true);
                return last;
            },
            [&](const std::shared_ptr<HybridDataCryptor>& op) {
                if (!op->Result() || op->Result()->size() != static_cast<size_t>(latestManifest->LengthOut()))
                    return false;
                encrypted = op;
                return true;
            },
            StepChooser("[HT-010] check applied h failed"), -1, -1, 0, 0, -1);
        last.reset();
        latestDataBytesOut = encrypted->TakeResult();
        // The cryptor still holds the new plain data.
        co_await ReleaseOnPool(std::move(encrypted));
    }

    // 12. Without a patch, the full data.
    SetProcess("Refreshing resource", 0.65f);
    if (!latestDataBytesOut) {
        const std::string dataUrl = root + "/" + id + "/h";
        std::shared_ptr<HybridWebDataReader> downloaded;
        co_await WaitUntilSuccess<HybridWebDataReader>::Run(
            [&](int32_t retry, int32_t timeout) {
                return std::make_shared<HybridWebDataReader>(
                    dataUrl, remoteHashOut, retry, static_cast<float>(timeout), /*checkInput=*/true,
                    static_cast<uint64_t>(std::max<int32_t>(latestManifest->LengthOut(), 0)));
            },
            [&](const std::shared_ptr<HybridWebDataReader>& op) {
                if (!op->Data() || op->Data()->size() != static_cast<size_t>(latestManifest->LengthOut()))
                    return false;
                downloaded = op;
                return true;
            },
            StepChooser("[HT-011] read part2 h failed", dataUrl), -1, -1, 0, 0, -1);
        latestDataBytesOut = downloaded->TakeData();
    }

    // 13, 14. Save the manifest as downloaded and the data as one set: both are written and verified beside
    // their files before either takes its place, the manifest first. A full or read-only disk then leaves
    // the old pair; a later local check repairs the pair when the process ends between the two renames.
    // The failure text is the one of the file that failed.
    SetProcess("Preparing resource", 0.8f);
    auto manifestBytes =
        std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(latestManifestData));
    auto dataBytes =
        std::make_shared<const std::optional<std::vector<uint8_t>>>(std::move(latestDataBytesOut));
    std::shared_ptr<HybridDataWriter> lastWriter;
    auto cause = [&lastWriter] { return lastWriter ? lastWriter->Cause() : std::string(); };
    auto manifestDialog = CauseChooser("[HT-012] save m failed", cause);
    auto dataDialog = CauseChooser("[HT-013] save h failed", cause);
    co_await WaitUntilSuccess<HybridDataWriter>::Run(
        [&](int32_t retry, int32_t timeout) {
            lastWriter = std::make_shared<HybridDataWriter>(
                std::vector<HybridDataWriter::File>{{_LOCAL_MANIFEST_PATH, manifestBytes},
                                                    {_LOCAL_DATA_PATH, dataBytes}},
                retry, static_cast<float>(timeout), /*checkInput=*/true);
            return lastWriter;
        },
        {},
        [&](const std::string& text, std::function<void(bool)> answer) {
            const bool manifestFailed = lastWriter && lastWriter->FailedPath() == _LOCAL_MANIFEST_PATH;
            (manifestFailed ? manifestDialog : dataDialog)(text, std::move(answer));
        },
        -1, -1, 0, 0, -1);
    lastWriter.reset();
    co_await ReleaseOnPool(std::move(dataBytes));
}

} // namespace ZorvaHybrid
