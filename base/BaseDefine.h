// Process-wide settings of the SSO reply and the launcher, and the identity store: the device id, the auth
// key and the user id, kept in files of the persistent data folder and in player preferences.
//
// Main thread only. File reads and writes never raise: a failed read gives "", a failed write is kept to be
// tried again (both written to the engine log as exceptions while the log is on). Only GetDeviceId raises:
// the device plug-in's failure (engine::JavaException) when neither file nor preference holds an id.
//
// A write that fails (a full or read-only disk) is not lost: the text it was to write, and the preferences
// when their Save failed, are written again by every later save and before every identity read
// (RetryFailedSaves), until they are on disk; meanwhile the reads give the text that waits to be written.
// Every file call goes through engine::fileio.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class BaseDefine {
public:
    static constexpr const char* deviceFile = "dvid.bin";
    static constexpr const char* userFile = "uvid.bin";
    static constexpr const char* encodeUserFile = "tunnel";
    static constexpr const char* UseEncodeUserFile = "UsingTunnel";
    static constexpr const char* CustomIconFolder = "playericons";
    static constexpr const char* DeviceId = "DeviceId";
    static constexpr const char* AuthKey = "AuthKey";
    static constexpr const char* SSOIndex = "SSOIndex";
    // The CDN folder of the game-code package.
    static constexpr const char* HybridResPath = "csharp_res";
    // The CDN folder of the resources.
    static constexpr const char* NormalResPath = "normal_res";
    static constexpr int GameServerPort = 10812;

    // Settings.
    static int SSOUrlIndex();
    static std::string SERVER_GAME_URL();
    static void SetSERVER_GAME_URL(std::string url);
    static std::string PLATFROM_FOLDER();
    // Each URL + "normal_res/", in order; the CDN index stays.
    static void SetCDNPath(const std::vector<std::string>& cdnUrls);
    // The current CDN entry + the platform folder; "" before a CDN list is set, and the first entry when a
    // shorter list has left the index beyond its end.
    static std::string SERVER_CDN_URL();
    static void ChangeCDNPath();
    static void ChangeSSOPath();
    static void SaveCurrentSSOIndex();
    // 0 on iPhone, 1 on Android, 2 elsewhere.
    static int GetServerPlatformType();
    static std::string GetOfflineUrl();

    static constexpr bool IsWindows() { return false; }
    static constexpr bool IsOSX() { return false; }
    static constexpr bool IsLinux() { return false; }
    static constexpr bool UseUrlSignin() { return false; }
    static constexpr bool IOSOver14() { return false; }

    // Public fields of the SSO reply and the launcher.
    static inline bool SMOBE = true;
    static inline bool IsInitSDK = false;
    // Set once the game code has been loaded: a launcher started again skips the data steps.
    static inline bool JumpLoad = false;
    static inline std::optional<std::string> UploadHeaderImageURL;
    static inline std::optional<std::string> DownloadHeaderImageURL;
    static inline std::optional<std::string> OfflineNotifyUrl;
    static inline bool IPV6CheckResult = false;
    static inline std::optional<std::vector<uint8_t>> ManifestFromSSO;
    static inline std::optional<std::string> Extra0;
    static inline bool FirstLoadGame = false;
    static inline float AppsFlyerTrackingTime = 0;
    static inline bool OpenLOG = false;

    // The user id; written only by SaveAuthKey. 0 means none.
    static int64_t UserId();

    // Identity.
    static std::string GetDeviceId();
    static void ClearDeviceId();
    static std::string GetAuthKey();
    // Stores the auth key and the user id; an empty key changes nothing.
    static void SaveAuthKey(const std::string& authKey, int64_t uid);
    static std::string GetUserId();
    // Writes the file; a write that fails keeps its text, which RetryFailedSaves writes again and StoredText
    // gives meanwhile. A failure goes to the log unless `quiet`.
    static void SaveToFile(const std::string& filePath, const std::string& content, bool quiet = false);
    // Writes content as the whole file (FileWriter: a temporary flushed and then renamed over it), so a crash
    // never leaves half a file; raises engine::IOException naming the file and the system's reason.
    static void ReplaceFile(const std::string& filePath, const std::string& content);
    // Writes again every file whose SaveToFile failed, and the preferences when their last Save failed;
    // what fails again stays for the next try.
    static void RetryFailedSaves();
    static std::string LoadFromFile(const std::string& filePath);
    // The file's text; raises engine::FileNotFoundException or engine::IOException, and logs nothing.
    static std::string ReadFileText(const std::string& filePath);
    // The text an identity file holds: the one whose save waits to be tried again, else the file's (read by
    // `load`); none when neither is there.
    static std::optional<std::string> StoredText(const std::string& path,
                                                 std::string (*load)(const std::string&) = LoadFromFile);

    // "" for an empty key; else the first (ExtractUID: second) piece of key split at ";" without empty
    // pieces, "" when there is none.
    static std::string ExtractAuthKey(const std::string& key);
    static std::string ExtractUID(const std::string& key);
    // A new fake auth key: 8-4-4-4-12 characters of the build's alphabet joined by "-".
    static std::string GetRandomFakeAuthKey();
    // The file's path in the persistent data folder.
    static std::string FilePath(const std::string& fileName);

    // Back to the state before class set-up; the next use sets the class up again.
    static void ResetForTests();

private:
    static void EnsureSetUp();
    static std::string GetSavedFakeAuthKey();
    static void SaveDeviceId(const std::string& id);
    static void CreateIconFolder();
};
