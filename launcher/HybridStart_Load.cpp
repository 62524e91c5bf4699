// HybridStart: the load of the local game-code package into the hot-update runtime.
#include "launcher/HybridStart.h"

#include "base/BinarySerializer.h"
#include "base/ByteStream.h"
#include "base/HybridManifest.h"
#include "engine/core/Errors.h"
#include "engine/runtime/HotUpdateRuntime.h"
#include "launcher/ClaimableTask.h"
#include "launcher/HybridDataOperator.h"
#include "launcher/PoolRelease.h"

#include <functional>

namespace ZorvaHybrid {
namespace {

// The runtime's metadata-image load in superset mode: loaded and already loaded are both taken. The
// runtime takes the slice's bytes, as the module load below does.
bool LoadMetadataImage(int32_t, std::vector<uint8_t>& bytes) {
    try {
        auto code = engine::HotUpdateRuntime::Current().LoadMetadataForAOTAssembly(
            std::move(bytes), engine::HomologousImageMode::SuperSet);
        return code == engine::LoadImageErrorCode::OK ||
               code == engine::LoadImageErrorCode::HOMOLOGOUS_ASSEMBLY_HAS_LOADED;
    } catch (...) {
        return false;
    }
}

// The runtime's code-module load: taken unless it raises.
bool LoadCodeModule(int32_t, std::vector<uint8_t>& bytes) {
    try {
        engine::HotUpdateRuntime::Current().LoadModule(std::move(bytes));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

engine::Routine HybridStart::LoadData() {
    std::shared_ptr<HybridManifest> manifest;
    SetProcess("Almost done", 0.9f);
    co_await LoadSafeFile(
        _LOCAL_MANIFEST_PATH, std::nullopt, std::nullopt, [&](const std::vector<uint8_t>& plain) {
            if (plain.empty()) return false;
            auto record = ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(plain);
            if (!record || !record->HashIn() || record->HashIn()->empty()) return false;
            manifest = std::move(record);
            return true;
        });

    // Values computed before a co_await, not inside it: GCC 12 mis-destroys temporaries of conditional
    // expressions in an awaited call.
    std::optional<std::string> dataHashOut;
    HybridManifestItems metaItems, dataItems;
    if (manifest) {
        dataHashOut = manifest->HashOut();
        metaItems = manifest->MetaItems();
        dataItems = manifest->DataItems();
    }

    std::optional<std::vector<uint8_t>> dataBytes;
    co_await LoadSafeFile(
        _LOCAL_DATA_PATH, std::nullopt, dataHashOut,
        [](const std::vector<uint8_t>& plain) { return !plain.empty(); }, &dataBytes);

    SetProcess("Almost done", 0.95f);
    auto ms = std::make_shared<MemoryStream>(dataBytes ? std::move(*dataBytes) : std::vector<uint8_t>{});
    dataBytes.reset();

    co_await DoLoadData(ms, metaItems, LoadMetadataImage);
    co_await DoLoadData(ms, dataItems, LoadCodeModule);
    ms->Close();
    co_await ReleaseOnPool(std::move(ms));
}

engine::Routine HybridStart::DoLoadData(std::shared_ptr<MemoryStream> ms, HybridManifestItems items,
                                        std::function<bool(int32_t, std::vector<uint8_t>&)> onDataLoaded) {
    const int32_t count = items ? static_cast<int32_t>(items->size()) : 0;
    int32_t index = 0;
    int32_t failedTries = 0; // of the slice at index
    while (index < count) {
        if (failedTries >= _MAX_SLICE_TRIES) {
            // A slice that never loads (it lies outside the data, the runtime refuses it) would be tried for
            // ever: ask the user, and report it, as every other step does.
            const auto& item = (*items)[static_cast<size_t>(index)];
            const std::string extension =
                "slice " + std::to_string(index) + " of " + std::to_string(count) + ": " +
                (item ? std::to_string(item->Start()) + "+" + std::to_string(item->Length())
                      : std::string("none")) +
                " in " + std::to_string(ms->Length());
            auto answered = std::make_shared<bool>(false);
            StepChooser("[HT-016] load part1 failed", extension)("", [answered](bool) { *answered = true; });
            co_await engine::WaitUntil([answered] { return *answered; });
            failedTries = 0;
        }
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        std::function<size_t()> readWork;
        ClaimableTask<size_t> readTask;
        bool queued = false;
        try {
            const auto& item = (*items)[static_cast<size_t>(index)];
            if (!item) throw engine::InvalidOperationException("no slice");
            // Checked before anything is allocated: a manifest may name a slice far beyond its data.
            if (item->Start() < 0 || item->Length() < 0 ||
                static_cast<int64_t>(item->Start()) + item->Length() > ms->Length())
                throw engine::ArgumentOutOfRangeException("count");
            bytes->resize(static_cast<size_t>(item->Length()));
            ms->SetPosition(item->Start());
            // The stream and the buffer are shared with the task; the main thread touches them again only
            // once it has completed, or once it has been taken back.
            readWork = [ms, bytes] {
                size_t done = 0;
                while (done < bytes->size()) {
                    size_t n = ms->Read(bytes->data() + done, bytes->size() - done);
                    if (n == 0) throw engine::EndOfStreamException("slice beyond the end of the data");
                    done += n;
                }
                return done;
            };
            readTask = ClaimableTask<size_t>::Run(readWork);
            queued = true;
        } catch (...) {
            queued = false;
        }

        if (queued) {
            // A read that no pool thread has begun soon (the pool is held by other work) runs on a thread of
            // its own.
            co_await HybridDataOperator::UntilDoneOrPast(HybridDataOperator::Now() + kPoolStartSeconds,
                                                         [&readTask] { return readTask.IsCompleted(); });
            bool started = true;
            if (!readTask.IsCompleted() && readTask.TakeBack()) {
                try {
                    readTask = ClaimableTask<size_t>::RunOnOwnThread(readWork);
                } catch (const std::exception&) {
                    started = false; // no thread: this try fails
                }
            }
            if (started) co_await engine::WaitUntil([&readTask] { return readTask.IsCompleted(); });
            const bool read = started && readTask.IsCompletedSuccessfully();
            if (read && onDataLoaded(index, *bytes)) {
                ++index;
                failedTries = 0;
                continue;
            }
            ++failedTries;
            co_await engine::NextFrame();
        } else {
            ++failedTries;
            co_await _GENERAL_SPAN;
        }
    }
}

} // namespace ZorvaHybrid
