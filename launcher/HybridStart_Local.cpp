// HybridStart: the local copy of the game-code package, its safe read and its check and repair.
#include "launcher/HybridStart.h"

#include "base/BinarySerializer.h"
#include "base/HybridManifest.h"
#include "base/MD5Helper.h"
#include "base/RuntimeData.h"
#include "launcher/HybridDataCryptor.h"
#include "launcher/HybridDataMover.h"
#include "launcher/HybridDuplicate.h"
#include "launcher/HybridLocalDataReader.h"
#include "launcher/PoolRelease.h"
#include "launcher/WaitUntilSuccess.h"
#include "engine/tasks/Task.h"

#include <filesystem>
#include <system_error>

namespace ZorvaHybrid {
namespace {
constexpr const char* kManifestName = "__zrvm";
constexpr const char* kDataName = "__zrvh";

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}
} // namespace

std::string HybridStart::GetMD5Safe(const std::string& path, const std::string& defaultResult) {
    try {
        if (!FileExists(path)) return defaultResult;
        return MD5Helper::File2MD5(path);
    } catch (...) {
        return defaultResult;
    }
}

std::function<void(const std::string&, std::function<void(bool)>)> HybridStart::StepChooser(
    std::string failText, std::string extension, FailedRound onFailedRound) {
    return [this, failText = std::move(failText), extension = std::move(extension), onFailedRound](
               const std::string&, std::function<void(bool)> answer) {
        if (onFailedRound == FailedRound::GiveUp) {
            // The dialog (and its error report) is shown once; its button then ends the rounds.
            answer = [answer = std::move(answer)](bool) { answer(/*finish=*/true); };
        }
        ChooseFinishOrNot(HybridDuplicate::GetUserId(), failText, std::move(answer), extension);
    };
}

engine::Routine HybridStart::GetMD5SafeOnPool(std::string path, std::string defaultResult, std::string& result) {
    auto task = engine::Task<std::string>::Run([path, defaultResult] { return GetMD5Safe(path, defaultResult); },
                                               /*io=*/true);
    co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
    result = task.IsCompletedSuccessfully() ? *task.Result() : defaultResult;
}

engine::Routine HybridStart::LoadSafeFile(std::string pathToFile, std::optional<std::string> dataHashIn,
                                          std::optional<std::string> dataHashOut,
                                          std::function<bool(const std::vector<uint8_t>&)> onSuccess,
                                          std::optional<std::vector<uint8_t>>* plainOut, FailedRound onFailedRound) {
    if (!FileExists(pathToFile)) co_return;

    std::shared_ptr<HybridLocalDataReader> read;
    bool readEmpty = false; // a reader brought the file, and it is empty
    auto keepTrying = StepChooser("[HT-014] read part1 failed");
    auto afterRead = StepChooser("[HT-014] read part1 failed", {}, onFailedRound);
    co_await WaitUntilSuccess<HybridLocalDataReader>::Run(
        [&](int32_t retry, int32_t timeout) {
            return std::make_shared<HybridLocalDataReader>(pathToFile, dataHashOut, retry, static_cast<float>(timeout),
                                                           /*checkInput=*/true);
        },
        [&](const std::shared_ptr<HybridLocalDataReader>& op) {
            if (!op->Data() || op->Data()->empty()) {
                readEmpty = readEmpty || op->Data().has_value();
                return false;
            }
            read = op;
            return true;
        },
        // A read that fails may succeed later (the file is briefly unreadable): it keeps its retry dialog
        // whatever onFailedRound says, so a newer manifest is never replaced by the packaged one for it.
        // An empty file was read, and is no manifest: onFailedRound applies as to the decryption.
        [&](const std::string& text, std::function<void(bool)> answer) {
            (readEmpty ? afterRead : keepTrying)(text, std::move(answer));
        },
        -1, -1, 0, 0, -1);
    if (!read) co_return; // given up: nothing is accepted

    auto stored = std::make_shared<const std::optional<std::vector<uint8_t>>>(read->TakeData());
    read.reset();

    // The first cryptor takes the stored bytes; a later one (after a failure) shares its predecessor's.
    std::shared_ptr<HybridDataCryptor> last, accepted;
    co_await WaitUntilSuccess<HybridDataCryptor>::Run(
        [&](int32_t retry, int32_t timeout) {
            HybridDataOperator::SharedBytes source;
            if (stored) source = std::exchange(stored, nullptr);
            else if (last) source = last->SharedSource();
            last = std::make_shared<HybridDataCryptor>(/*isEncrypt=*/false, std::move(source), dataHashIn, retry,
                                                       static_cast<float>(timeout), /*checkInput=*/true);
            return last;
        },
        [&](const std::shared_ptr<HybridDataCryptor>& op) {
            if (!op->Result() || !onSuccess(*op->Result())) return false;
            accepted = op;
            return true;
        },
        StepChooser("[HT-015] check part1 failed", {}, onFailedRound), -1, -1, 0, 0, -1);
    last.reset();
    if (!accepted) co_return;
    if (plainOut) *plainOut = accepted->TakeResult();
    // The cryptor still holds the stored bytes (and the plain ones when nobody took them).
    co_await ReleaseOnPool(std::move(accepted));
}

bool HybridStart::DecodeLocalManifest(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return false;
    auto record = ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(bytes);
    if (!record || !record->HashOut() || record->HashOut()->empty()) return false;
    localManifest_ = std::move(record);
    return true;
}

engine::Routine HybridStart::PrepareLocalData() {
    localManifest_.reset();
    SetProcess("Checking config", 0.1f);

    auto decoder = [this](const std::vector<uint8_t>& bytes) { return DecodeLocalManifest(bytes); };
    auto manifestHash = [this]() -> std::string {
        return localManifest_ ? localManifest_->HashOut().value_or("") : std::string("LocalManifest is null");
    };

    // A local manifest that was read but does not decrypt or decode ("[HT-015]") would bring the retry
    // dialog back for ever: after one failed round it is treated as missing, so the packaged manifest
    // replaces it below. A read that failed ("[HT-014]") keeps its retry dialog.
    co_await LoadSafeFile(_LOCAL_MANIFEST_PATH, std::nullopt, std::nullopt, decoder, nullptr, FailedRound::GiveUp);
    std::string m = manifestHash();
    std::string d;
    co_await GetMD5SafeOnPool(_LOCAL_DATA_PATH, "dataFile??", d);
    SetProcess("Preparing config", 0.15f);

    const std::string id = RuntimeData::HybridID();
    while (m != d) {
        co_await WaitUntilSuccess<HybridDataMover>::Run(
            [&](int32_t retry, int32_t timeout) {
                return std::make_shared<HybridDataMover>(kManifestName, id + "_cli", std::nullopt, retry,
                                                         static_cast<float>(timeout), /*checkInput=*/true);
            },
            [&](const std::shared_ptr<HybridDataMover>&) {
                return FileExists(_LOCAL_MANIFEST_PATH) && FileSize(_LOCAL_MANIFEST_PATH) > 0;
            },
            StepChooser("[HT-002] read part0 m failed"), -1, -1, 0, 0, -1);

        co_await LoadSafeFile(_LOCAL_MANIFEST_PATH, std::nullopt, std::nullopt, decoder);
        m = manifestHash();
        if (m == d) break;

        co_await WaitUntilSuccess<HybridDataMover>::Run(
            [&](int32_t retry, int32_t timeout) {
                return std::make_shared<HybridDataMover>(kDataName, id + "_cld", m, retry,
                                                         static_cast<float>(timeout), /*checkInput=*/true);
            },
            {}, StepChooser("[HT-003] read part0 h failed"), -1, -1, 0, 0, -1);
        co_await GetMD5SafeOnPool(_LOCAL_DATA_PATH, "dataFile??", d);
    }
}

} // namespace ZorvaHybrid
