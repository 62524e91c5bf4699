/*
 * Forwards device and sharing requests to static Java methods, loads an image file into a texture,
 * and ends replay and share sessions by emptying their callback and object slots. What a Java
 * error does differs: the clipboard and share sheet drop it, the country falls back to a default,
 * and the chooser, processor and device level calls let it through. A session callback is copied
 * or moved out of its static slot before it is called, so it may change that slot.
 */
#include "host/platform/PlatformUtilies.h"

#include "base/Logger.h"
#include "engine/android/AndroidJava.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/io/Application.h"
#include "engine/ui/Texture2D.h"
#include "host/platform/JavaText.h"

#include <exception>
#include <fstream>
#include <iterator>

namespace {
// A byte array, or Java's null for none.
engine::JavaValue Bytes(const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) return std::monostate{};
    return *bytes;
}

// R cannot be deduced from the argument, so each caller names the Java return type. Nothing is
// caught here; a caller that wants a fallback wraps the call itself.
template <class R>
R CallDevice(const char* method) {
    engine::AndroidJavaClass cls("com.zorvagames.device.DeviceUtils");
    return cls.CallStatic<R>(method);
}
} // namespace

void PlatformUtilies::LaunchImageChooser(const std::string& objName, const std::string& methodName) {
    engine::AndroidJavaClass cls("com.zorvagames.image.ImageBridge");
    cls.CallStatic("getLocalImagePath", objName, methodName, engine::Application::persistentDataPath());
}

void PlatformUtilies::setClipboardContent(const std::string& content) {
    if (content.empty()) return;
    try {
        // The conversion sits inside the try as well, so a std::exception from it is dropped like
        // one from the Java call.
        auto bytes = JavaText::Utf16BigEndian(content);
        engine::AndroidJavaClass cls("com.zorvagames.platform.Utility");
        cls.CallStatic("setClipboardContent", bytes);
    } catch (const std::exception&) {
        // A clipboard that cannot be written is not the game's concern.
    }
}

void PlatformUtilies::shareContent(const std::string& title, const std::string& content) {
    try {
        auto titleBytes = JavaText::Utf16BigEndianOrNone(title);
        auto contentBytes = JavaText::Utf16BigEndianOrNone(content);
        engine::AndroidJavaClass cls("com.zorvagames.platform.Utility");
        cls.CallStatic("shareContent", Bytes(titleBytes), Bytes(contentBytes));
    } catch (const std::exception&) {
        // A share sheet that does not open reports nothing.
    }
}

std::string PlatformUtilies::GetCountry() {
    try {
        return CallDevice<std::string>("GetCountry");
    } catch (const std::exception&) {
        return "US";
    }
}

std::string PlatformUtilies::GetCPU() { return CallDevice<std::string>("GetCPU"); }

int32_t PlatformUtilies::GetMaxCpuFreq() { return CallDevice<int32_t>("GetMaxCpuFreq"); }

int32_t PlatformUtilies::GetAndroidDeviceLevel() {
    engine::AndroidJavaClass cls("com.zorvagames.deviceBridge.DeviceHighLowCheck");
    return cls.CallStatic<int32_t>("judgeDeviceLevel");
}

std::shared_ptr<engine::Texture2D> PlatformUtilies::LoadImageAsTexture(const std::string& filePath) {
    try {
        std::ifstream in(filePath, std::ios::binary);
        // A file that cannot be opened is an ordinary outcome and is not logged; exceptions are.
        if (!in) return nullptr;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw engine::IOException("Could not read the file \"" + filePath + "\".");
        if (bytes.empty()) return nullptr;
        // Bytes that do not decode but raise nothing still give a texture, so a non-null result
        // does not prove that the image was readable.
        auto texture = std::make_shared<engine::Texture2D>(1, 1);
        texture->LoadImage(bytes); // the decoder's own result is not consulted
        return texture;
    } catch (const std::exception& e) {
        engine::Debug::LogException(e);
        return nullptr;
    }
}

void PlatformUtilies::NotifyReplayState(const std::string& state) {
    if (!gameReplayCallback) return;
    auto callback = gameReplayCallback; // it may stop the recording, which clears the slot
    callback(state);
}

void PlatformUtilies::StopRecording() {
    // The callback goes before the object is destroyed, so a state reported from then on finds
    // nothing to call.
    gameReplayCallback = nullptr;
    if (auto* go = gameReplayObj.get()) engine::Object::Destroy(go);
    gameReplayObj.reset();
}

void PlatformUtilies::StopBroadcast() { StopRecording(); }

void PlatformUtilies::WechatShareCallback(const std::string& state) {
    Logger::Log("WeChatShareCallback " + state);
    auto callback = std::move(gameWXCallback);
    // A moved-from callback need not be empty, so the slot is also set to null. Both steps come
    // before the call, so a report made from inside the callback does not deliver to it again.
    gameWXCallback = nullptr;
    if (callback) callback(state);
    if (auto* go = gameWxObj.get()) engine::Object::Destroy(go);
    gameWxObj.reset();
}

void PlatformUtilies::shareToWechat(const std::string& title, const std::string& desc, const std::string& link,
                                    bool timeline) {
    Logger::Log("Call ShareToWechat");
}

void PlatformUtilies::sharePictureToWechat(const std::string& picturePath, const std::string& link, bool timeline,
                                           int32_t maxQuality, ZorvaHot::Callback<std::string> resultCallback) {
    Logger::Log("Call sharePictureToWechat");
}
