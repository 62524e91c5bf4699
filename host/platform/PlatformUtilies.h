// Device services over the game's Java plug-ins (country, processor, device level, clipboard, share sheet,
// image chooser), a local image loader, and the stubs of what this platform does not offer.
//
// Main thread; each Java call is synchronous and opens and releases its class handle on every path.
// Texts travel to Java as UTF-16 big-endian byte arrays without a byte-order mark.
#pragma once

#include "base/Callback.h"
#include "engine/core/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class GameObject;
class Texture2D;
} // namespace engine

class PlatformUtilies {
public:
    // com.zorvagames.image.ImageBridge.getLocalImagePath(objName, methodName, persistent data folder).
    // A Java error reaches the caller.
    static void LaunchImageChooser(const std::string& objName, const std::string& methodName);
    // An empty text makes no call; errors are swallowed.
    static void setClipboardContent(const std::string& content);
    // An empty title or content goes as no array; errors are swallowed.
    static void shareContent(const std::string& title, const std::string& content);
    // The Java text; "US" on any failure.
    static std::string GetCountry();
    // The Java text, or "" for none. A Java error reaches the caller.
    static std::string GetCPU();
    // A Java error reaches the caller.
    static int32_t GetMaxCpuFreq();
    static int32_t GetAndroidDeviceLevel();

    // The texture of a non-empty image file, none for a missing or empty file or any error (logged).
    static std::shared_ptr<engine::Texture2D> LoadImageAsTexture(const std::string& filePath);

    static void NotifyReplayState(const std::string& state);
    static void StopRecording();
    static void StopBroadcast();
    // Logs, then delivers the share result at most once.
    static void WechatShareCallback(const std::string& state);

    // ---- stubs of this platform ----
    static bool IsSupportRecord() { return false; }
    static bool CanBroadcast() { return false; }
    static bool IsBroadcasting() { return false; }
    static bool GetMicphoneEnabled() { return false; }
    static bool GetCameraEnabled() { return false; }
    static bool IOSOver14() { return false; }
    static void StartRecording(ZorvaHot::Callback<std::string> resultCallback) {}
    static void ShowBroadcastView(ZorvaHot::Callback<std::string> resultCallback) {}
    static void SetMicphoneEnabled(bool enabled) {}
    static void SetCameraEnabled(bool enabled) {}
    static void NotifyVantuQuit() {}
    static void SubmitGameDataForVantu(const std::string& roleId, const std::string& roleName, int32_t roleLevel,
                                       int32_t vipLV, int32_t balance, const std::string& zoneId,
                                       const std::string& zoneName, const std::string& alliname,
                                       const std::string& createTime, int32_t stateTag) {}
    static void shareToWechat(const std::string& title, const std::string& desc, const std::string& link,
                              bool timeline);
    static void sharePictureToWechat(const std::string& picturePath, const std::string& link, bool timeline,
                                     int32_t maxQuality, ZorvaHot::Callback<std::string> resultCallback);

    // For tests: what starting a recording would set on a platform that records.
    static void SetReplayTargetForTests(engine::GameObject* obj, ZorvaHot::Callback<std::string> callback) {
        gameReplayObj = obj;
        gameReplayCallback = std::move(callback);
    }

private:
    PlatformUtilies() = default;
    // Never filled on this platform: the operations that would are stubs.
    static inline engine::Ref<engine::GameObject> gameReplayObj;
    static inline ZorvaHot::Callback<std::string> gameReplayCallback;
    static inline engine::Ref<engine::GameObject> gameWxObj;
    static inline ZorvaHot::Callback<std::string> gameWXCallback;
};
