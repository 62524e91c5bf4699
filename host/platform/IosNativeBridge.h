// The iOS share entry points; on this platform each writes one engine-log line and does nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Declares static share calls for images, links and tagged posts, all taking plain strings,
// numbers and flags. Nothing is stored between calls, so no order is required among them. Each
// returns void, so a caller learns nothing about the outcome from the call itself.
class IosNativeBridge {
public:
    IosNativeBridge() = default;
    static void ShareImageByIosNativeShare(const std::string& imagePath, const std::string& cText,
                                           const std::string& observer);
    static void SocialNetworkConnector_sharePictureToWechat(const std::string& picturePath, const std::string& link,
                                                            bool timeline, int32_t maxQuality);
    static void SocialNetworkConnector_shareToWechat(const std::string& title, const std::string& desc,
                                                     const std::string& link, bool timeline);
    static void SocialNetworkConnector_ShareToTwitter(const std::string& imgUrl, const std::string& des,
                                                      const std::vector<std::string>& tags);
};
