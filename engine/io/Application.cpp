/*
 * Answers questions about the running application (paths, platform, language, version, device)
 * from one static state behind a mutex. Configure fills that state from a config; without it, the
 * first getter or setter that needs it applies the defaults. The device description is left out of
 * that step and read from Linux system files when first asked for. The mutex is not recursive, so
 * the helpers that expect it to be held do not lock it, and no public method calls another while
 * holding it.
 */
#include "engine/io/Application.h"

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/io/PlayerPrefs.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace engine {
namespace {

constexpr const char* kEngineVersion = "2.4.17";

struct State {
    std::mutex mutex;
    bool configured = false;
    std::string appFolder;
    std::string dataFolder;
    std::string streamingAssets;
    std::string dataPath;
    RuntimePlatform platform = RuntimePlatform::Android;
    SystemLanguage language = SystemLanguage::English;
    std::string version;
    std::string engineVersion;
    std::string identifier;
    std::optional<DeviceInfo> device; // read from the machine on first use unless set
    std::vector<std::string> openedUrls;
    bool quit = false;
};

// Built on first use, which C++ makes thread-safe, so code running during static initialization
// can call in too.
State& S() {
    static State s;
    return s;
}

// A missing or unreadable file gives an empty string, which ReadMachine takes as the sign to fall
// back where it has another source.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The value of the first "key : value" line of /proc/cpuinfo whose key is `key`.
std::string CpuInfoValue(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The kernel pads keys with tabs before the colon, so "model name\t" has to be trimmed
        // before it can match.
        std::string k = line.substr(0, colon);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        if (k != key) continue;
        std::string v = line.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.erase(v.begin());
        return v;
    }
    return {};
}

DeviceInfo ReadMachine() {
    DeviceInfo d;
    d.deviceModel = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (d.deviceModel.empty()) d.deviceModel = "PC";
    char host[256] = {};
    // The array is zeroed and its last byte withheld, because gethostname need not terminate a
    // name it had to cut short.
    if (gethostname(host, sizeof host - 1) == 0) d.deviceName = host;
    d.deviceUniqueIdentifier = ReadFirstLine("/etc/machine-id");
    utsname u{};
    if (uname(&u) == 0) d.operatingSystem = std::string(u.sysname) + " " + u.release + " " + u.machine;
    d.processorType = CpuInfoValue("model name");
    // Some ARM kernels have no "model name" line and describe the chip under "Hardware".
    if (d.processorType.empty()) d.processorType = CpuInfoValue("Hardware");
    // This is 0 when the library cannot tell the number of cores.
    d.processorCount = static_cast<int>(std::thread::hardware_concurrency());
    std::string maxKHz = ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!maxKHz.empty()) {
        // The file gives kHz and the field holds MHz: 3600000 becomes 3600.
        d.processorFrequency = std::atoi(maxKHz.c_str()) / 1000;
    } else {
        // Without the cpufreq file, this takes the clock listed for the first processor, already
        // in MHz. If that is missing too, atof turns the empty string into 0.
        d.processorFrequency = static_cast<int>(std::atof(CpuInfoValue("cpu MHz").c_str()));
    }
    struct sysinfo si{};
    // totalram counts blocks of mem_unit bytes. The product is taken in 64 bits before it is cut
    // down to megabytes: 4194304 blocks of 4096 bytes give 16384.
    if (sysinfo(&si) == 0)
        d.systemMemorySize = static_cast<int>(static_cast<unsigned long long>(si.totalram) * si.mem_unit / (1024 * 1024));
    d.graphicsDeviceName = "Null Device"; // headless: nothing is drawn
    return d;
}

SystemLanguage LanguageFromEnvironment() {
    const char* env = std::getenv("LANG");
    std::string lang = env ? env : "";
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    auto starts = [&](const char* p) { return lang.rfind(p, 0) == 0; };
    // An unset or neutral locale counts as English, whereas a real language missing from the table
    // below ends up as Unknown.
    if (lang.empty() || lang == "C" || lang == "POSIX" || starts("C.")) return SystemLanguage::English;
    // These regions must be tested before the plain "zh" prefix, which would match them as well
    // and report simplified Chinese.
    if (starts("zh_TW") || starts("zh_HK") || starts("zh_MO")) return SystemLanguage::ChineseTraditional;
    if (starts("zh")) return SystemLanguage::ChineseSimplified;
    static const std::pair<const char*, SystemLanguage> table[] = {
        {"en", SystemLanguage::English},    {"ar", SystemLanguage::Arabic},
        {"nl", SystemLanguage::Dutch},      {"fr", SystemLanguage::French},
        {"de", SystemLanguage::German},     {"id", SystemLanguage::Indonesian},
        {"it", SystemLanguage::Italian},    {"ja", SystemLanguage::Japanese},
        {"ko", SystemLanguage::Korean},     {"pt", SystemLanguage::Portuguese},
        {"ru", SystemLanguage::Russian},    {"es", SystemLanguage::Spanish},
        {"th", SystemLanguage::Thai},       {"vi", SystemLanguage::Vietnamese},
        {"pl", SystemLanguage::Polish},     {"tr", SystemLanguage::Turkish},
        {"sv", SystemLanguage::Swedish},    {"uk", SystemLanguage::Ukrainian},
    };
    // Only the language part decides, so "pt_BR.UTF-8" and "pt_PT" both give Portuguese.
    for (auto& [prefix, l] : table)
        if (starts(prefix)) return l;
    return SystemLanguage::Unknown;
}

std::string DefaultDataFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like an unset one; otherwise the folder would land directly under
    // the file system root.
    if (home && *home) return std::string(home) + "/.local/share/zorva";
    return (fs::temp_directory_path() / "zorva-data").string();
}

// Fills the state from a config; the caller holds the lock.
void Apply(State& s, const ApplicationConfig& c) {
    // An empty folder means the default. Trailing slashes go, because the paths below add their
    // own: "/opt/app//" becomes "/opt/app", while a lone "/" stays.
    s.appFolder = c.appFolder.empty() ? fs::current_path().string() : c.appFolder;
    while (s.appFolder.size() > 1 && s.appFolder.back() == '/') s.appFolder.pop_back();
    s.dataFolder = c.dataFolder.empty() ? DefaultDataFolder() : c.dataFolder;
    while (s.dataFolder.size() > 1 && s.dataFolder.back() == '/') s.dataFolder.pop_back();
    // From here on only an absent value takes the default; a value that is present but empty is
    // kept as given.
    s.streamingAssets = c.streamingAssetsPath.value_or(s.appFolder + "/StreamingAssets");
    s.dataPath = c.dataPath.value_or(s.appFolder + "/Data");
    s.platform = c.platform.value_or(RuntimePlatform::Android);
    s.language = c.systemLanguage.value_or(LanguageFromEnvironment());
    s.version = c.version.value_or("1.0.0");
    s.engineVersion = c.engineVersion.value_or(kEngineVersion);
    s.identifier = c.identifier.value_or("com.zorvagames.hybrid");
    // A config without a device clears the stored one, so the next call to device() reads the
    // machine again.
    s.device = c.device;
    s.configured = true;
    // With an error code the call reports failure instead of throwing; the failure is logged and
    // the configuration stays in force.
    std::error_code ec;
    fs::create_directories(s.dataFolder, ec);
    if (ec) Debug::LogError("Cannot create the persistent data folder " + s.dataFolder + ": " + ec.message());
}

State& Configured() {
    State& s = S();
    // The caller holds the lock, so two threads arriving first cannot both apply the defaults.
    if (!s.configured) Apply(s, {});
    return s;
}

} // namespace

void Application::Configure(const ApplicationConfig& config) {
    std::lock_guard lock(S().mutex);
    Apply(S(), config);
}

// Each getter returns a copy made while the lock is held, so a later Configure or setter cannot
// change it under the reader.
#define ENGINE_APP_GETTER(Type, name, member)                                                                  \
    Type Application::name() {                                                                                 \
        std::lock_guard lock(S().mutex);                                                                       \
        return Configured().member;                                                                            \
    }

ENGINE_APP_GETTER(std::string, appFolder, appFolder)
ENGINE_APP_GETTER(std::string, persistentDataPath, dataFolder)
ENGINE_APP_GETTER(std::string, streamingAssetsPath, streamingAssets)
ENGINE_APP_GETTER(std::string, dataPath, dataPath)
ENGINE_APP_GETTER(RuntimePlatform, platform, platform)
ENGINE_APP_GETTER(SystemLanguage, systemLanguage, language)
ENGINE_APP_GETTER(std::string, version, version)
ENGINE_APP_GETTER(std::string, engineVersion, engineVersion)
ENGINE_APP_GETTER(std::string, identifier, identifier)
#undef ENGINE_APP_GETTER

std::string Application::resourcesPath() { return appFolder() + "/Resources"; }

bool Application::isMobilePlatform() {
    auto p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

DeviceInfo Application::device() {
    {
        std::lock_guard lock(S().mutex);
        if (Configured().device) return *S().device;
    }
    DeviceInfo d = ReadMachine(); // outside the lock: file reads
    std::lock_guard lock(S().mutex);
    // The lock was released during the read, so another thread or SetDevice may have stored a
    // device meanwhile. The stored one wins, and this reading is discarded.
    if (!S().device) S().device = d;
    return *S().device;
}

void Application::SetPlatform(RuntimePlatform p) {
    std::lock_guard lock(S().mutex);
    // Going through Configured applies the defaults first. If the field were set on an
    // unconfigured state, the first getter would overwrite it. The setters below rely on the same
    // order.
    Configured().platform = p;
}

void Application::SetSystemLanguage(SystemLanguage l) {
    std::lock_guard lock(S().mutex);
    Configured().language = l;
}

void Application::SetEngineVersion(std::string v) {
    std::lock_guard lock(S().mutex);
    Configured().engineVersion = std::move(v);
}

void Application::SetDevice(DeviceInfo d) {
    std::lock_guard lock(S().mutex);
    Configured().device = std::move(d);
}

void Application::OpenURL(const std::string& url) {
    std::lock_guard lock(S().mutex);
    // The address is only recorded for OpenedUrls; no browser is started.
    S().openedUrls.push_back(url);
}

std::vector<std::string> Application::OpenedUrls() {
    std::lock_guard lock(S().mutex);
    return S().openedUrls;
}

void Application::Quit(int exitCode) {
    // The platform writes the preferences when the application quits.
    PlayerPrefs::Save();
    {
        std::lock_guard lock(S().mutex);
        S().quit = true;
    }
    // Called after the lock is released, so code run by the player's quit can use the getters here
    // without deadlock. Without a current player, only the flag records the request.
    if (Player* p = Player::Current()) p->Quit(exitCode);
}

bool Application::QuitRequested() {
    std::lock_guard lock(S().mutex);
    return S().quit;
}

void Application::ResetForTests() {
    std::lock_guard lock(S().mutex);
    State& s = S();
    // Clearing this flag is enough for the paths, names and platform, since the next use runs
    // Apply and refills them. Apply does not touch the opened addresses or the quit flag, so they
    // are cleared here.
    s.configured = false;
    s.device.reset();
    s.openedUrls.clear();
    s.quit = false;
}

const char* ToString(SystemLanguage language) {
    switch (language) {
// Turns the enumerator's own name into the returned text, so the two cannot drift apart; a new
// language needs an entry in the list below.
#define ENGINE_LANG(n)                                                                                         \
    case SystemLanguage::n: return #n;
        ENGINE_LANG(Afrikaans) ENGINE_LANG(Arabic) ENGINE_LANG(Basque) ENGINE_LANG(Belarusian)
        ENGINE_LANG(Bulgarian) ENGINE_LANG(Catalan) ENGINE_LANG(Chinese) ENGINE_LANG(Czech) ENGINE_LANG(Danish)
        ENGINE_LANG(Dutch) ENGINE_LANG(English) ENGINE_LANG(Estonian) ENGINE_LANG(Faroese) ENGINE_LANG(Finnish)
        ENGINE_LANG(French) ENGINE_LANG(German) ENGINE_LANG(Greek) ENGINE_LANG(Hebrew) ENGINE_LANG(Hungarian)
        ENGINE_LANG(Icelandic) ENGINE_LANG(Indonesian) ENGINE_LANG(Italian) ENGINE_LANG(Japanese)
        ENGINE_LANG(Korean) ENGINE_LANG(Latvian) ENGINE_LANG(Lithuanian) ENGINE_LANG(Norwegian)
        ENGINE_LANG(Polish) ENGINE_LANG(Portuguese) ENGINE_LANG(Romanian) ENGINE_LANG(Russian)
        ENGINE_LANG(SerboCroatian) ENGINE_LANG(Slovak) ENGINE_LANG(Slovenian) ENGINE_LANG(Spanish)
        ENGINE_LANG(Swedish) ENGINE_LANG(Thai) ENGINE_LANG(Turkish) ENGINE_LANG(Ukrainian)
        ENGINE_LANG(Vietnamese) ENGINE_LANG(ChineseSimplified) ENGINE_LANG(ChineseTraditional)
        ENGINE_LANG(Unknown)
#undef ENGINE_LANG
    }
    // Reached only by a value that has no case above, such as an integer cast to the enum.
    return "Unknown";
}

} // namespace engine
