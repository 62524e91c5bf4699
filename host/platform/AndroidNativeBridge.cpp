/*
 * Forwards share requests to static methods of the game's Java plug-in classes, logging before
 * each step. The WeChat calls hand their texts over as bytes, and the picture call first loads the
 * whole file into memory; the Twitter call passes plain strings.
 */
#include "host/platform/AndroidNativeBridge.h"

#include "engine/android/AndroidJava.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "host/platform/JavaText.h"

#include <fstream>
#include <iterator>

namespace {
// A text without bytes becomes std::monostate, the value that holds nothing. The explicit move
// spares a copy, since the content of an optional is not moved out on return by itself.
engine::JavaValue BytesOrNone(const std::string& text) {
    auto bytes = JavaText::Utf16BigEndianOrNone(text);
    if (!bytes) return std::monostate{};
    return std::move(*bytes);
}

std::vector<uint8_t> ReadAllBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw engine::FileNotFoundException("Could not find file \"" + path + "\".");
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an empty vector, not an error.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw engine::IOException("Could not read file \"" + path + "\".");
    return bytes;
}
} // namespace

void AndroidNativeBridge::SocialNetWorkConnector_ShareToTwitter(const std::string& imgUrl, const std::string& des) {
    engine::Debug::Log("called SocialNetWorkConnector_ShareToTwitter!");
    engine::AndroidJavaClass cls("com.zorvagames.TwitterBridge");
    engine::Debug::Log("call to Java ShareToTwitter");
    // Java takes the description first and the image second, the reverse of this method's own
    // parameters.
    cls.CallStatic("ShareToTwitter", des, imgUrl);
}

void AndroidNativeBridge::PlatformUtilies_SharePictureToWechat(const std::string& picturePath, const std::string& link,
                                                               bool timeline, int32_t maxQuality) {
    engine::Debug::Log("called PlatformUtilies_SharePictureToWechat!");
    engine::Debug::Log(picturePath + "  : " + link);
    engine::AndroidJavaClass cls("com.zorvagames.WXBridge");
    // Read before the Java call, so a missing file raises here and the plug-in is not called.
    auto picture = ReadAllBytes(picturePath);
    engine::Debug::Log("call to Java");
    cls.CallStatic("WechatSharePicture", std::move(picture), BytesOrNone(link), timeline, maxQuality);
}

void AndroidNativeBridge::PlatformUtilies_ShareToWechat(const std::string& title, const std::string& desc,
                                                        const std::string& link, bool timeline) {
    engine::Debug::Log("called PlatformUtilies_ShareToWechat!");
    engine::Debug::Log(title + "  : " + desc);
    engine::AndroidJavaClass cls("com.zorvagames.WXBridge");
    engine::Debug::Log("call to Java");
    cls.CallStatic("WechatShareLink", BytesOrNone(title), BytesOrNone(desc), BytesOrNone(link), timeline);
}
