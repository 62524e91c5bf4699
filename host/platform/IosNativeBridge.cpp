/*
 * Accepts the share calls on this platform by writing one fixed log line each. No argument is read
 * or logged, and nothing is shared or reported back.
 */
#include "host/platform/IosNativeBridge.h"

#include "engine/core/Debug.h"

// No message is sent to observer, so a caller must not wait for one.
void IosNativeBridge::ShareImageByIosNativeShare(const std::string& imagePath, const std::string& cText,
                                                 const std::string& observer) {
    engine::Debug::Log("IosNativeBridge Call ShareImageByIosNativeShare !");
}
// The picture file is not opened, so a missing one raises nothing, unlike in AndroidNativeBridge.
void IosNativeBridge::SocialNetworkConnector_sharePictureToWechat(const std::string& picturePath,
                                                                  const std::string& link, bool timeline,
                                                                  int32_t maxQuality) {
    engine::Debug::Log("IosNativeBridge Call SocialNetworkConnector_sharePictureToWechat !");
}
void IosNativeBridge::SocialNetworkConnector_shareToWechat(const std::string& title, const std::string& desc,
                                                           const std::string& link, bool timeline) {
    engine::Debug::Log("IosNativeBridge Call SocialNetworkConnector_shareToWechat !");
}
// Takes a tag list that the Android counterpart lacks; an empty one makes no difference.
void IosNativeBridge::SocialNetworkConnector_ShareToTwitter(const std::string& imgUrl, const std::string& des,
                                                            const std::vector<std::string>& tags) {
    engine::Debug::Log("IosNativeBridge Call SocialNetworkConnector_ShareToTwitter !");
}
