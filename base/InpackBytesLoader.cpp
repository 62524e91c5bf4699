/*
 * Reads a bundle's bytes from the pack, hands them to a decoder that writes the local file, and
 * reports the outcome once the decoder has finished.
 */
#include "base/InpackBytesLoader.h"

#include "base/DecodeCoroutine.h"
#include "base/Logger.h"
#include "base/ResPathDefine.h"

// Both parameters are taken by value because they are used after the co_await, when the caller's
// own objects may be gone.
engine::Routine InpackBytesLoader::RunInpack(std::string bundleName, ZorvaHot::Callback<std::string> onSuccess) {
    std::string outPath = ResPathDefine::BundleToLocalFile(bundleName);
    auto bytes = ResPathDefine::BundleToInpackBytes(bundleName);
    if (!bytes || bytes->empty()) {
        Logger::LogError("Failed to get bytes from inpack: " + bundleName);
        co_return;
    }
    // The bytes are moved into the decoder, so they must not be read after this.
    auto decoder = std::make_shared<DecodeCoroutine>(std::move(*bytes), outPath);
    co_await decoder;
    if (decoder->Success()) {
        if (onSuccess) onSuccess(bundleName);
    } else {
        Logger::LogError("Failed to run inpack: " + bundleName);
    }
}
