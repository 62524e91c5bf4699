// Share bridges over the game's Java plug-ins (Twitter, WeChat). No share result comes back here.
//
// Each call opens its class handle, makes one static call and releases the handle on every path; a Java
// error or an unreadable picture file reaches the caller. Byte texts are UTF-16 big-endian, none when empty.
#pragma once

#include <cstdint>
#include <string>

class AndroidNativeBridge {
public:
    AndroidNativeBridge() = default;
    static void SocialNetWorkConnector_ShareToTwitter(const std::string& imgUrl, const std::string& des);
    static void PlatformUtilies_SharePictureToWechat(const std::string& picturePath, const std::string& link,
                                                     bool timeline, int32_t maxQuality);
    static void PlatformUtilies_ShareToWechat(const std::string& title, const std::string& desc,
                                              const std::string& link, bool timeline);
};
