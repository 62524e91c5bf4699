// HybridStart: the local copy of the game-code package, its safe read and its check and repair.
#include "launcher/HybridStart.h"

#include "base/BinarySerializer.h"
#include "base/HybridManifest.h"
#include "base/MD5Helper.h"
#include "base/RuntimeData.h"
#include "engine/core/Errors.h"
#include "launcher/ClaimableTask.h"
#include "launcher/HybridDataCryptor.h"
#include "launcher/HybridDataMover.h"
#include "launcher/HybridDuplicate.h"
#include "launcher/HybridLocalDataReader.h"
#include "launcher/PoolRelease.h"
#include "launcher/SimpleLog.h"
#include "launcher/WaitUntilSuccess.h"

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

// The MD5 text of the file at `path`, or `missing` when there is none; a read that fails raises.
std::string HashFile(const std::string& path, const std::string& missing) {
    if (!FileExists(path)) return missing;
    try {
        return MD5Helper::File2MD5(path);
    } catch (const engine::FileNotFoundException&) {
        return missing; // removed since it was looked at
    }
}

// What one hash of a local file gave: its hash, or the cause of a read that failed.
struct FileHash {
    std::optional<std::string> hash;
    std::string cause;
};

FileHash HashFileOrCause(const std::string& path, const std::string& missing) {
    try {
        return {HashFile(path, missing), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    } catch (...) {
        return {std::nullopt, "Could not read '" + path + "'"};
    }
}

// Hashes a local file on a pool task: its MD5 text, or `missing` when there is no file. A read that fails
// is no hash: the attempt has no outcome, and its cause goes to the engine log and to Cause(). The file is
// here: a hash under way at the deadline finishes, and one that no pool thread has begun runs on a thread of
// its own, apart from the held pool.
class LocalFileHasher : public HybridDataOperator {
public:
    LocalFileHasher(std::string path, std::string missing, int32_t retryCount, float timeout, bool checkInput)
        : HybridDataOperator(retryCount, timeout, checkInput), path_(std::move(path)),
          missing_(std::move(missing)) {}

    std::string LogTag() const override { return "LocalFileHasher"; }
    const std::string& Hash() const { return hash_; }
    const std::string& Cause() const { return cause_; }

protected:
    engine::Routine OperationAction() override {
        // On a worker thread: the digest is the work, and a large file is read ahead on a thread of its own.
        const auto work = [path = path_, missing = missing_] { return HashFileOrCause(path, missing); };
        auto task = ClaimableTask<FileHash>::Run(work);
        co_await UntilDoneOrDeadline([&task] { return task.IsCompleted(); });
        if (!task.IsCompleted() && task.TakeBack()) {
            try {
                task = ClaimableTask<FileHash>::RunOnOwnThread(work);
            } catch (const std::exception& e) {
                cause_ = std::string("cannot start the hash: ") + e.what();
                SimpleLog::LogWarning(LogTag() + ": read failed: " + cause_);
                co_return;
            }
        }
        co_await engine::WaitUntil([&task] { return task.IsCompleted(); });
        FileHash result =
            task.TakeResult().value_or(FileHash{std::nullopt, "Could not read '" + path_ + "'"});
        if (result.hash) {
            hash_ = std::move(*result.hash);
            Succeed();
        } else {
            cause_ = std::move(result.cause);
            SimpleLog::LogWarning(LogTag() + ": read failed: " + cause_);
        }
    }

private:
    std::string path_, missing_, hash_, cause_;
};
} // namespace

std::function<void(const std::string&, std::function<void(bool)>)>
HybridStart::StepChooser(std::string failText, std::string extension, FailedRound onFailedRound) {
    return CauseChooser(
        std::move(failText), [extension = std::move(extension)] { return extension; }, onFailedRound);
}

std::function<void(const std::string&, std::function<void(bool)>)>
HybridStart::CauseChooser(std::string failText, std::function<std::string()> cause,
                          FailedRound onFailedRound) {
    return [this, failText = std::move(failText), cause = std::move(cause),
            onFailedRound](const std::string&, std::function<void(bool)> answer) {
        if (onFailedRound == FailedRound::GiveUp) {
            // The dialog (and its error report) is shown once; its button then ends the rounds.
            answer = [answer = std::move(answer)](bool) { answer(/*finish=*/true); };
        }
        ChooseFinishOrNot(HybridDuplicate::GetUserId(), failText, std::move(answer), cause ? cause() : "");
    };
}

engine::Routine HybridStart::HashLocalData(std::string& result) {
    std::shared_ptr<LocalFileHasher> last;
    co_await WaitUntilSuccess<LocalFileHasher>::Run(
        [&](int32_t retry, int32_t timeout) {
            last = std::make_shared<LocalFileHasher>(_LOCAL_DATA_PATH, "dataFile??", retry,
                                                     static_cast<float>(timeout), /*checkInput=*/true);
            return last;
        },
        [&](const std::shared_ptr<LocalFileHasher>& op) {
            result = op->Hash();
            return true;
        },
        CauseChooser("[HT-014] read part1 failed", [&] { return last ? last->Cause() : std::string(); }), -1,
        -1, 0, 0, -1);
}

engine::Routine HybridStart::LoadSafeFile(std::string pathToFile, std::optional<std::string> dataHashIn,
                                          std::optional<std::string> dataHashOut,
                                          std::function<bool(const std::vector<uint8_t>&)> onSuccess,
                                          std::optional<std::vector<uint8_t>>* plainOut,
                                          FailedRound onFailedRound) {
    if (!FileExists(pathToFile)) co_return;

    std::shared_ptr<HybridLocalDataReader> read, lastReader;
    bool readEmpty = false; // a reader brought the file, and it is empty
    auto readCause = [&lastReader] { return lastReader ? lastReader->Cause() : std::string(); };
    auto keepTrying = CauseChooser("[HT-014] read part1 failed", readCause);
    auto afterRead = CauseChooser("[HT-014] read part1 failed", readCause, onFailedRound);
    co_await WaitUntilSuccess<HybridLocalDataReader>::Run(
        [&](int32_t retry, int32_t timeout) {
            lastReader = std::make_shared<HybridLocalDataReader>(
                pathToFile, dataHashOut, retry, static_cast<float>(timeout), /*checkInput=*/true);
            return lastReader;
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
    lastReader.reset();
    if (!read) co_return; // given up: nothing is accepted

    auto stored = std::make_shared<const std::optional<std::vector<uint8_t>>>(read->TakeData());
    read.reset();

    // The first cryptor takes the stored bytes; a later one (after a failure) shares its predecessor's.
    std::shared_ptr<HybridDataCryptor> last, accepted;
    co_await WaitUntilSuccess<HybridDataCryptor>::Run(
        [&](int32_t retry, int32_t timeout) {
            HybridDataOperator::SharedBytes source;
            if (stored)
                source = std::exchange(stored, nullptr);
            else if (last)
                source = last->SharedSource();
            last =
                std::make_shared<HybridDataCryptor>(/*isEncrypt=*/false, std::move(source), dataHashIn, retry,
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
    co_await LoadSafeFile(_LOCAL_MANIFEST_PATH, std::nullopt, std::nullopt, decoder, nullptr,
                          FailedRound::GiveUp);
    std::string m = manifestHash();
    // A data file that cannot be read is no reason to replace the pair: its read is retried (and its
    // retry dialog shown) until it reads.
    std::string d;
    co_await HashLocalData(d);
    SetProcess("Preparing config", 0.15f);

    const std::string id = RuntimeData::HybridID();
    std::shared_ptr<HybridDataMover> lastMover;
    auto moveCause = [&lastMover] { return lastMover ? lastMover->Cause() : std::string(); };
    while (m != d) {
        co_await WaitUntilSuccess<HybridDataMover>::Run(
            [&](int32_t retry, int32_t timeout) {
                lastMover =
                    std::make_shared<HybridDataMover>(kManifestName, id + "_cli", std::nullopt, retry,
                                                      static_cast<float>(timeout), /*checkInput=*/true);
                return lastMover;
            },
            [&](const std::shared_ptr<HybridDataMover>&) {
                return FileExists(_LOCAL_MANIFEST_PATH) && FileSize(_LOCAL_MANIFEST_PATH) > 0;
            },
            CauseChooser("[HT-002] read part0 m failed", moveCause), -1, -1, 0, 0, -1);
        lastMover.reset();

        co_await LoadSafeFile(_LOCAL_MANIFEST_PATH, std::nullopt, std::nullopt, decoder);
        m = manifestHash();
        if (m == d) break;

        co_await WaitUntilSuccess<HybridDataMover>::Run(
            [&](int32_t retry, int32_t timeout) {
                lastMover = std::make_shared<HybridDataMover>(
                    kDataName, id + "_cld", m, retry, static_cast<float>(timeout), /*checkInput=*/true);
                return lastMover;
            },
            {}, CauseChooser("[HT-003] read part0 h failed", moveCause), -1, -1, 0, 0, -1);
        lastMover.reset();
        co_await HashLocalData(d);
        if (m == d) break;

        // The packaged pair is in place and still does not match: the repair is tried again only after the
        // data copy's retry dialog, never on its own.
        const std::string cause =
            "'" + _LOCAL_DATA_PATH + "' hashes as " + d + ", not as its manifest's " + m;
        SimpleLog::LogWarning("Local check: " + cause);
        auto answered = std::make_shared<bool>(false);
        StepChooser("[HT-003] read part0 h failed", cause)("", [answered](bool) { *answered = true; });
        co_await engine::WaitUntil([answered] { return *answered; });
    }
}

} // namespace ZorvaHybrid
