#include "launcher/HybridDuplicate.h"

#include "base/BaseDefine.h"
#include "base/BuildSettings.h"
#include "base/CryptoHelper_AES.h"
#include "base/Guid.h"
#include "engine/android/AndroidJava.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"

#include <filesystem>
#include <regex>

namespace ZorvaHybrid {

namespace {
std::string deviceId;
std::optional<std::string> _uid;
const std::regex& RegUid() {
    static const std::regex re(R"(\d+)");
    return re;
}

// Empty fields are dropped, so positions count only the non-empty ones: "k;;7" gives "k" and "7",
// and ";7" gives "7" as the first field. A trailing separator adds nothing.
std::vector<std::string> SplitNonEmpty(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}
} // namespace

const std::string& HybridDuplicate::keyString() {
    return BuildSettings::Get().StringCipherKey();
}

std::vector<uint8_t> HybridDuplicate::ShowKey() {
    return CryptoHelper_AES::ShowKey();
}
std::vector<uint8_t> HybridDuplicate::GenerateIV() {
    return CryptoHelper_AES::GenerateIV();
}
std::vector<uint8_t> HybridDuplicate::Encrypt(const std::vector<uint8_t>& buffer) {
    return CryptoHelper_AES::Encrypt(buffer);
}
std::vector<uint8_t> HybridDuplicate::Decrypt(const std::vector<uint8_t>& buffer) {
    return CryptoHelper_AES::Decrypt(buffer);
}
std::string HybridDuplicate::EncryptString(const std::string& s) {
    return CryptoHelper_AES::EncryptString(s);
}
std::string HybridDuplicate::DecryptString(const std::vector<uint8_t>& e) {
    return CryptoHelper_AES::DecryptString(e);
}
std::string HybridDuplicate::DecryptString(const std::string& e) {
    return CryptoHelper_AES::DecryptString(e);
}
std::vector<uint8_t> HybridDuplicate::EncryptStringToBytes_Aes(const std::string& plainText,
                                                               const std::vector<uint8_t>& Key,
                                                               const std::vector<uint8_t>& IV) {
    return CryptoHelper_AES::EncryptStringToBytes_Aes(plainText, Key, IV);
}
std::string HybridDuplicate::EncryptByUserPassword(const std::string& unencrypted,
                                                   const std::string& password) {
    return CryptoHelper_AES::EncryptByUserPassword(unencrypted, password);
}

std::string HybridDuplicate::FilePath(const char* name) {
    return (std::filesystem::path(engine::Application::persistentDataPath()) / name).string();
}

std::string HybridDuplicate::ExtractAuthKey(const std::string& key) {
    if (key.empty()) return "";
    auto parts = SplitNonEmpty(key, ';');
    return parts.empty() ? "" : parts[0];
}

std::string HybridDuplicate::ExtractUID(const std::string& key) {
    if (key.empty()) return "";
    auto parts = SplitNonEmpty(key, ';');
    if (parts.size() < 2) return "";
    // One digit anywhere is enough, and the whole field is returned, not just its digits: "k;ab12"
    // gives "ab12", "k;abc" gives "-1", and "k" alone has already returned "".
    return std::regex_search(parts[1], RegUid()) ? parts[1] : "-1";
}

std::optional<std::string> HybridDuplicate::GetUserId() {
    if (_uid && !_uid->empty()) return _uid;
    BaseDefine::RetryFailedSaves();
    if (auto text = BaseDefine::StoredText(FilePath(userFile), LoadFromFile)) _uid = ExtractUID(*text);
    return _uid;
}

std::string HybridDuplicate::GetAuthKey() {
    BaseDefine::RetryFailedSaves();
    std::string stored = engine::PlayerPrefs::GetString(AuthKey, "");
    std::string clear;
    if (stored.find(';') != std::string::npos) {
        clear = stored;
    } else if (!stored.empty()) {
        try {
            clear = DecryptString(stored);
        } catch (...) {
            clear.clear();
        }
    }
    if (auto key = ExtractAuthKey(clear); !key.empty()) return key;

    std::error_code ec;
    if (const auto tunnel = FilePath(encodeUserFile); std::filesystem::exists(tunnel, ec))
        return DecryptString(ExtractAuthKey(LoadFromFile(tunnel)));
    if (engine::PlayerPrefs::GetString(UseEncodeUserFile, "") == "1") return "";
    if (const auto user = FilePath(userFile); std::filesystem::exists(user, ec))
        return ExtractAuthKey(LoadFromFile(user));
    return "";
}

std::string HybridDuplicate::GetDeviceId() {
    if (!deviceId.empty()) return deviceId;
    BaseDefine::RetryFailedSaves();
    // A file that is there but cannot be read is never replaced (see BaseDefine::GetDeviceId).
    bool unreadable = false;
    try {
        if (auto text = BaseDefine::StoredText(FilePath(deviceFile), BaseDefine::ReadFileText)) {
            deviceId = *text;
            if (!deviceId.empty()) return deviceId;
        }
    } catch (...) {
        unreadable = true;
    }
    deviceId = engine::PlayerPrefs::GetString(DeviceId, "");
    if (!deviceId.empty()) return deviceId;
    {
        engine::AndroidJavaClass cls("com.zorvagames.device.DeviceUtils");
        deviceId = cls.CallStatic<std::string>("GetDeviceID");
    }
    if (deviceId.empty()) deviceId = Guid::NewGuid();
    if (!unreadable) SaveDeviceId();
    return deviceId;
}

void HybridDuplicate::SaveDeviceId() {
    if (deviceId.empty()) return;
    SaveToFile(FilePath(deviceFile), deviceId);
    engine::PlayerPrefs::SetString(DeviceId, deviceId);
    engine::PlayerPrefs::Save();
}

std::string HybridDuplicate::LoadFromFile(const std::string& filePath) {
    try {
        return BaseDefine::ReadFileText(filePath);
    } catch (...) {
        return "";
    }
}

void HybridDuplicate::SaveToFile(const std::string& filePath, const std::string& content) {
    BaseDefine::SaveToFile(filePath, content, /*quiet=*/true);
}

void HybridDuplicate::ResetForTests() {
    deviceId.clear();
    _uid.reset();
}

} // namespace ZorvaHybrid
