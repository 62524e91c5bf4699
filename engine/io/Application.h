// The running application: its folders, platform, language and device facts, URL opening and quitting.
//
// An application folder holds the package: "Resources/" (package resources), "StreamingAssets/" (the
// packaged-file folder) and the install-time asset pack (AssetPack.h). The persistent data folder is the
// writable folder. Everything is settable (Configure) by the player program and by tests; readers may be
// on any thread, and each getter returns a copy taken under a lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class RuntimePlatform {
    OSXEditor,
    OSXPlayer,
    WindowsPlayer,
    WindowsEditor,
    IPhonePlayer,
    Android,
    LinuxPlayer,
    LinuxEditor,
    WebGLPlayer,
};

enum class SystemLanguage {
    Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch, English,
    Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian,
    Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian, Russian, SerboCroatian,
    Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese, ChineseSimplified,
    ChineseTraditional, Unknown,
};

// Facts about the device, as the engine's system information reports them.
struct DeviceInfo {
    std::string deviceModel;
    std::string deviceName;
    std::string deviceUniqueIdentifier;
    std::string operatingSystem;
    std::string processorType;
    int processorCount = 0;
    int processorFrequency = 0; // MHz
    int systemMemorySize = 0;   // MiB
    std::string graphicsDeviceName;
};

// What Configure sets. Empty or unset members take the default named beside them.
struct ApplicationConfig {
    std::string appFolder;  // default: the current working folder
    std::string dataFolder; // persistent data folder; default: $HOME/.local/share/zorva (made when missing)
    std::optional<std::string> streamingAssetsPath; // default: appFolder + "/StreamingAssets"
    std::optional<std::string> dataPath;            // default: appFolder + "/Data"
    std::optional<RuntimePlatform> platform;        // default: Android, the platform the package is built for
    std::optional<SystemLanguage> systemLanguage;   // default: from the LANG environment variable
    std::optional<std::string> version;             // application version; default "1.0.0"
    std::optional<std::string> engineVersion;       // default: the stand-in engine's own version text
    std::optional<std::string> identifier;          // package id; default "com.zorvagames.hybrid"
    std::optional<DeviceInfo> device;               // default: read from this machine
};

class Application {
public:
    // Sets every folder and fact anew (unset members take their defaults) and makes the data folder.
    static void Configure(const ApplicationConfig& config);

    static std::string appFolder();
    static std::string persistentDataPath();
    static std::string streamingAssetsPath();
    static std::string dataPath();
    // The folder of the package resources: appFolder + "/Resources".
    static std::string resourcesPath();
    static RuntimePlatform platform();
    static bool isMobilePlatform();
    static SystemLanguage systemLanguage();
    static std::string version();
    static std::string engineVersion();
    static std::string identifier();
    static DeviceInfo device();

    static void SetPlatform(RuntimePlatform p);
    static void SetSystemLanguage(SystemLanguage l);
    static void SetEngineVersion(std::string v);
    static void SetDevice(DeviceInfo d);

    // Records the URL (the stand-in opens nothing); OpenedUrls lists them in order.
    static void OpenURL(const std::string& url);
    static std::vector<std::string> OpenedUrls();

    // Saves the player preferences and asks the current Player to stop; QuitRequested then reads true.
    static void Quit(int exitCode = 0);
    static bool QuitRequested();

    // Back to the defaults of an empty config, no opened URLs and no quit request.
    static void ResetForTests();
};

const char* ToString(SystemLanguage language);

} // namespace engine
