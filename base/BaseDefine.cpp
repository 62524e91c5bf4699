#include "base/BaseDefine.h"

#include "base/BuildSettings.h"
#include "base/CryptoHelper_AES.h"
#include "base/FileWriter.h"
#include "base/Guid.h"
#include "base/Logger.h"
#include "base/RuntimeData.h"
#include "base/TextEncoding.h"
#include "engine/android/AndroidJava.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/io/Application.h"
#include "engine/io/FileIo.h"
#include "engine/io/PlayerPrefs.h"


#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include <openssl/rand.h>

namespace fs = std::filesystem;
using engine::PlayerPrefs;

namespace {

struct State {
    bool setUp = false;
    int ssoUrlIndex = 0;
    std::optional<std::vector<std::string>> cdnUrls;
    int cdnUrlIndex = 0;
    std::string serverGameUrl;
    std::string platformFolder;
    std::string deviceId;
    int64_t userId = 0;
    // Files whose last write failed: the text they are to hold, and whether a failure is left unlogged.
    struct Unsaved {
        std::string text;
        bool quiet = false;
    };
    std::map<std::string, Unsaved> unsaved;
};

// A function-local static is built at the first call, so it does not depend on the initialization
// order of other globals.
State& S() {
    static State s;
    return s;
}

// Splits at ";" and drops empty pieces: "a;;b" gives "a" and "b". The last piece sets end to the
// size, so start becomes size + 1 and the loop stops.
std::vector<std::string> Pieces(const std::string& key) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find(';', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) out.push_back(key.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The error_code overload makes a failed lookup count as absent instead of raising.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace

void BaseDefine::ReplaceFile(const std::string& filePath, const std::string& content) {
    FileWriter out(filePath);
    out.Write({reinterpret_cast<const uint8_t*>(content.data()), content.size()});
    out.Commit();
}

std::optional<std::string> BaseDefine::StoredText(const std::string& path,
                                                  std::string (*load)(const std::string&)) {
    if (auto it = S().unsaved.find(path); it != S().unsaved.end()) return it->second.text;
    if (!Exists(path)) return std::nullopt;
    return load(path);
}

namespace {

// One character of the alphabet, drawn uniformly (rejection keeps the draw free of modulo bias).
char RandomChar(const std::string& alphabet) {
    // The largest multiple of the alphabet size within 256: for 62 characters, 256 - 8 = 248, so
    // bytes 248 to 255 are drawn again. An empty alphabet would divide by zero;
    // GetRandomFakeAuthKey rules it out.
    const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
    for (;;) {
        unsigned char b;
        if (RAND_bytes(&b, 1) != 1) throw engine::CryptographicException("no random bytes");
        if (b < limit) return alphabet[b % alphabet.size()];
    }
}

} // namespace

void BaseDefine::EnsureSetUp() {
    State& s = S();
    if (s.setUp) return;
    s.setUp = true;
    s.cdnUrlIndex = 0;
    s.ssoUrlIndex = 0;
    s.serverGameUrl = BuildSettings::Get().DefaultGameServerHost() + ":" + std::to_string(GameServerPort);
    s.deviceId.clear();
    SMOBE = true;
    switch (engine::Application::platform()) {
    case engine::RuntimePlatform::IPhonePlayer:
        s.platformFolder = "ios/";
        break;
    case engine::RuntimePlatform::Android:
        s.platformFolder = "android/";
        break;
    default:
        s.platformFolder = "webplayer/";
        break;
    }
    CreateIconFolder();
    s.ssoUrlIndex = PlayerPrefs::GetInt(SSOIndex, 0);
}

// Runs during set-up, so a failure is ignored through the error_code rather than stopping every
// accessor. An existing folder is no error.
void BaseDefine::CreateIconFolder() {
    std::error_code ec;
    fs::create_directories(FilePath(CustomIconFolder), ec);
}

std::string BaseDefine::FilePath(const std::string& fileName) {
    return engine::Application::persistentDataPath() + "/" + fileName;
}

int BaseDefine::SSOUrlIndex() {
    EnsureSetUp();
    return S().ssoUrlIndex;
}

std::string BaseDefine::SERVER_GAME_URL() {
    EnsureSetUp();
    return S().serverGameUrl;
}

void BaseDefine::SetSERVER_GAME_URL(std::string url) {
    EnsureSetUp();
    S().serverGameUrl = std::move(url);
}

std::string BaseDefine::PLATFROM_FOLDER() {
    EnsureSetUp();
    return S().platformFolder;
}

int64_t BaseDefine::UserId() {
    EnsureSetUp();
    return S().userId;
}

void BaseDefine::SetCDNPath(const std::vector<std::string>& cdnUrls) {
    EnsureSetUp();
    std::vector<std::string> list;
    for (auto& u : cdnUrls)
        list.push_back(u + NormalResPath + "/");
    S().cdnUrls = std::move(list);
}

std::string BaseDefine::SERVER_CDN_URL() {
    EnsureSetUp();
    auto& s = S();
    if (!s.cdnUrls || s.cdnUrls->empty()) return "";
    size_t i =
        static_cast<size_t>(s.cdnUrlIndex) < s.cdnUrls->size() ? static_cast<size_t>(s.cdnUrlIndex) : 0;
    return (*s.cdnUrls)[i] + s.platformFolder;
}

void BaseDefine::ChangeCDNPath() {
    EnsureSetUp();
    auto& s = S();
    if (!s.cdnUrls) return;
    ++s.cdnUrlIndex;
    // Wraps to the first entry: with three URLs the index goes 0, 1, 2, 0. An empty list also ends
    // at 0.
    if (static_cast<size_t>(s.cdnUrlIndex) >= s.cdnUrls->size()) s.cdnUrlIndex = 0;
}

// Moves on in memory only; the choice survives a restart once SaveCurrentSSOIndex is called. The
// index returns to 0 at the end of the list, or when the list is empty.
void BaseDefine::ChangeSSOPath() {
    EnsureSetUp();
    auto& s = S();
    ++s.ssoUrlIndex;
    if (static_cast<size_t>(s.ssoUrlIndex) >= RuntimeData::ServerSSOUrls().size()) s.ssoUrlIndex = 0;
}

void BaseDefine::SaveCurrentSSOIndex() {
    // Saving the index is best effort: whatever is raised here is swallowed, and the index in
    // memory stays in use.
    try {
        EnsureSetUp();
        Logger::Log("save index " + std::to_string(S().ssoUrlIndex));
        PlayerPrefs::SetInt(SSOIndex, S().ssoUrlIndex);
        PlayerPrefs::Save();
    } catch (...) {
    }
}

int BaseDefine::GetServerPlatformType() {
    switch (engine::Application::platform()) {
    case engine::RuntimePlatform::IPhonePlayer:
        return 0;
    case engine::RuntimePlatform::Android:
        return 1;
    default:
        return 2;
    }
}

std::string BaseDefine::GetOfflineUrl() {
    EnsureSetUp();
    // Uses the id in memory, not the one in the user file, so the result is "" until SaveAuthKey
    // has set a positive id.
    if (!OfflineNotifyUrl || OfflineNotifyUrl->empty() || S().userId <= 0) return "";
    return *OfflineNotifyUrl + "/getNoticeMsg?uid=" + std::to_string(S().userId);
}

std::string BaseDefine::GetDeviceId() {
    EnsureSetUp();
    auto& s = S();
    if (!s.deviceId.empty()) return s.deviceId;
    RetryFailedSaves();
    const std::string file = FilePath(deviceFile);
    // A file that is there but cannot be read (an I/O error) is never replaced: its id comes back once it
    // reads, so this run goes on with another id held in memory alone.
    bool unreadable = false;
    try {
        if (auto text = StoredText(file, ReadFileText)) {
            s.deviceId = *text;
            engine::Debug::Log("Read DID " + s.deviceId);
            if (!s.deviceId.empty()) return s.deviceId;
        }
    } catch (const std::exception& e) {
        Logger::LogException(e);
        unreadable = true;
    }
    s.deviceId = PlayerPrefs::GetString(DeviceId, "");
    if (!s.deviceId.empty()) return s.deviceId;
    {
        engine::AndroidJavaClass utils("com.zorvagames.device.DeviceUtils");
        s.deviceId = utils.CallStatic<std::string>("GetDeviceID");
    }
    if (s.deviceId.empty()) {
        s.deviceId = Guid::NewGuid();
        engine::Debug::Log("Create DID " + s.deviceId);
    }
    if (!unreadable) SaveDeviceId(s.deviceId);
    return s.deviceId;
}

void BaseDefine::SaveDeviceId(const std::string& id) {
    if (id.empty()) return;
    // A failed file write is only logged, so the preference still receives the id and can serve
    // GetDeviceId later.
    SaveToFile(FilePath(deviceFile), id);
    PlayerPrefs::SetString(DeviceId, id);
    PlayerPrefs::Save();
}

// Forgets only the cached copy; the file and the preference stay, so the next GetDeviceId normally
// finds the same id again.
void BaseDefine::ClearDeviceId() {
    EnsureSetUp();
    S().deviceId.clear();
}

std::string BaseDefine::ExtractAuthKey(const std::string& key) {
    if (key.empty()) return "";
    auto p = Pieces(key);
    return p.empty() ? "" : p[0];
}

std::string BaseDefine::ExtractUID(const std::string& key) {
    if (key.empty()) return "";
    auto p = Pieces(key);
    return p.size() < 2 ? "" : p[1];
}

std::string BaseDefine::GetAuthKey() {
    EnsureSetUp();
    RetryFailedSaves();
    std::string stored = PlayerPrefs::GetString(AuthKey, "");
    std::string clear;
    if (stored.find(';') != std::string::npos) {
        clear = stored; // the clear form of earlier versions
    } else if (!stored.empty()) {
        try {
            clear = CryptoHelper_AES::DecryptString(stored);
        } catch (const std::exception&) {
            clear.clear();
        }
    }
    std::string key = ExtractAuthKey(clear);
    if (!key.empty()) return key;
    if (auto text = StoredText(FilePath(userFile))) return ExtractAuthKey(*text);
    return "";
}

std::string BaseDefine::GetUserId() {
    EnsureSetUp();
    RetryFailedSaves();
    if (S().userId != 0) return std::to_string(S().userId);
    if (auto text = StoredText(FilePath(userFile))) return ExtractUID(*text);
    return "0";
}

std::string BaseDefine::GetSavedFakeAuthKey() {
    auto text = StoredText(FilePath(userFile));
    return text ? ExtractAuthKey(*text) : "";
}

std::string BaseDefine::GetRandomFakeAuthKey() {
    const std::string& alphabet = BuildSettings::Get().FakeAuthKeyAlphabet();
    if (alphabet.empty())
        throw engine::InvalidOperationException("The build settings have no fake auth key alphabet.");
    std::string key;
    for (int group : {8, 4, 4, 4, 12}) {
        if (!key.empty()) key += '-';
        for (int i = 0; i < group; ++i)
            key += RandomChar(alphabet);
    }
    return key;
}

void BaseDefine::SaveAuthKey(const std::string& authKey, int64_t uid) {
    if (authKey.empty()) return;
    EnsureSetUp();
    // Must be read before the new id is stored: GetUserId prefers the id in memory, so afterwards
    // a change of user would go unnoticed.
    const std::string previous = GetUserId();
    S().userId = uid;
    std::string fake = GetSavedFakeAuthKey();
    // The same user keeps the same fake key across logins. A new one is drawn when the user
    // changes, when none is saved, or when the saved one equals the real key.
    if (previous != std::to_string(uid) || fake.empty() || fake == authKey) fake = GetRandomFakeAuthKey();
    SaveToFile(FilePath(userFile), fake + ";" + std::to_string(uid));
    SaveToFile(FilePath(encodeUserFile), CryptoHelper_AES::EncryptString(authKey));
    PlayerPrefs::SetString(UseEncodeUserFile, "1");
    // Key and id are joined before encryption, so GetAuthKey must split the decrypted text to get
    // the key back.
    PlayerPrefs::SetString(AuthKey, CryptoHelper_AES::EncryptString(authKey + ";" + std::to_string(uid)));
    PlayerPrefs::Save();
}

void BaseDefine::SaveToFile(const std::string& filePath, const std::string& content, bool quiet) {
    RetryFailedSaves();
    auto& unsaved = S().unsaved;
    try {
        ReplaceFile(filePath, content);
        unsaved.erase(filePath);
    } catch (const std::exception& e) {
        unsaved[filePath] = {content, quiet};
        if (!quiet) Logger::LogException(e);
    }
}

void BaseDefine::RetryFailedSaves() {
    auto& unsaved = S().unsaved;
    for (auto it = unsaved.begin(); it != unsaved.end();) {
        try {
            ReplaceFile(it->first, it->second.text);
            it = unsaved.erase(it);
        } catch (const std::exception& e) {
            if (!it->second.quiet) Logger::LogException(e);
            ++it;
        }
    }
    if (PlayerPrefs::SaveFailed()) PlayerPrefs::Save();
}

std::string BaseDefine::ReadFileText(const std::string& filePath) {
    std::vector<uint8_t> bytes;
    const auto r = engine::fileio::ReadAll(filePath.c_str(), bytes);
    if (r.openError == ENOENT) throw engine::FileNotFoundException("Could not find file '" + filePath + "'.");
    if (r.openError != 0)
        throw engine::IOException("Could not open '" + filePath + "': " + std::strerror(r.openError));
    if (r.readError != 0)
        throw engine::IOException("Could not read '" + filePath + "': " + std::strerror(r.readError));
    return TextEncoding::DecodeFileText(bytes);
}

std::string BaseDefine::LoadFromFile(const std::string& filePath) {
    try {
        return ReadFileText(filePath);
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return "";
    }
}

void BaseDefine::ResetForTests() {
    // A fresh State also clears the set-up flag, so the next accessor runs EnsureSetUp again. The
    // public fields live outside State and are reset one by one; a new field needs its line here.
    // Files and preferences are untouched.
    S() = State{};
    SMOBE = true;
    IsInitSDK = false;
    JumpLoad = false;
    UploadHeaderImageURL.reset();
    DownloadHeaderImageURL.reset();
    OfflineNotifyUrl.reset();
    IPV6CheckResult = false;
    ManifestFromSSO.reset();
    Extra0.reset();
    FirstLoadGame = false;
    AppsFlyerTrackingTime = 0;
    OpenLOG = false;
}
