/*
 * Extracts one packaged bundle to a local file through a Java class and ties that file's life to
 * the object. The constructor opens the shared handle if needed, then requests the copy; disposal
 * deletes the result.
 */
#include "base/BytesLoader.h"

#include "base/Logger.h"
#include "base/ResPathDefine.h"
#include "engine/android/AndroidJava.h"

#include <filesystem>
#include <memory>

namespace {

std::unique_ptr<engine::AndroidJavaClass>& Helper() {
    static std::unique_ptr<engine::AndroidJavaClass> helper;
    return helper;
}

} // namespace

void BytesLoader::Initiate() {
    if (Helper()) return;
    engine::JavaValue activity;
    {
        engine::AndroidJavaClass player(PlayerClass);
        activity = player.CallStatic<engine::JavaValue>(CurrentActivityMethod);
    }
    // With no activity yet, the handle stays empty and the next loader tries again.
    if (std::holds_alternative<std::monostate>(activity)) return;
    auto reader = std::make_unique<engine::AndroidJavaClass>(ReaderClass);
    reader->CallStatic("Open", activity);
    // Stored after Open returns, so an exception there leaves nothing half-opened behind.
    Helper() = std::move(reader);
}

BytesLoader::BytesLoader(std::optional<std::string> path) {
    Initiate();
    if (!path) return;
    try {
        // Directories are dropped: "a/b/x.ab" is requested as "x.ab" and written as "x.ab@@".
        std::string name = std::filesystem::path(*path).filename().string();
        ResPathDefine::InitPaths();
        outFile_ = ResPathDefine::LocalResPath() + name + "@@";
        Logger::LogFormat("[Play Asset Delivery] Load bundle {0} from {1} to {2}", {name, *path, *outFile_});
        if (!Helper()) throw engine::JavaException("java.lang.NullPointerException: the reader is not open");
        if (!Helper()->CallStatic<bool>("ReadToFile", name, *outFile_)) {
            Logger::LogWarning("Failed to call ReadToFile: " + *path);
            outFile_.reset();
        }
    } catch (const std::exception& e) {
        Logger::LogException(e);
        outFile_.reset();
    }
}

BytesLoader::~BytesLoader() { Dispose(); }

void BytesLoader::Dispose() {
    if (disposed_) return;
    if (outFile_) {
        std::error_code ec;
        // The error_code form reports failure without throwing, which matters because the
        // destructor runs this.
        std::filesystem::remove(*outFile_, ec);
    }
    outFile_.reset();
    disposed_ = true;
}

void BytesLoader::ResetForTests() { Helper().reset(); }
