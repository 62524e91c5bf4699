// Stand-ins for the device facts of com.zorvagames.device.DeviceUtils that this machine can answer.
//
// A fact the machine does not have (no territory in the locale, no processor name, no frequency files)
// leaves its method unregistered, so a call fails as it does on a device without the plug-in. The other
// plug-in classes (image chooser, clipboard and share, device level, vibration, notifications, share
// bridges) have nothing to stand on here and are not registered.
#include "engine/android/AndroidJava.h"
#include "engine/android/StandInPlugins.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace engine {
namespace {
// The territory of the locale ("en_US.UTF-8" -> "US"): LC_ALL first, then LANG.
std::optional<std::string> LocaleCountry() {
    for (const char* var : {"LC_ALL", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string locale(v);
        auto end = locale.find_first_of(".@");
        if (end != std::string::npos) locale.resize(end);
        auto us = locale.find('_');
        if (us == std::string::npos) return std::nullopt; // "C", "POSIX", "en": a locale without a country
        std::string country = locale.substr(us + 1);
        if (country.size() != 2 || !std::all_of(country.begin(), country.end(), [](unsigned char c) {
                return std::isalpha(c);
            }))
            return std::nullopt;
        for (auto& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return country;
    }
    return std::nullopt;
}

std::optional<std::string> CpuName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::optional<std::string> hardware;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (value.empty()) continue;
        if (key == "model name") return value;
        if ((key == "Hardware" || key == "Processor") && !hardware) hardware = value;
    }
    return hardware;
}

// The highest cpuinfo_max_freq over all processors, in kHz as the files give it.
std::optional<int32_t> MaxCpuFreq() {
    namespace fs = std::filesystem;
    std::optional<int32_t> best;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator("/sys/devices/system/cpu", ec)) {
        std::ifstream in(entry.path() / "cpufreq" / "cpuinfo_max_freq");
        long long khz = 0;
        if (in >> khz && khz > 0 && khz <= INT32_MAX && (!best || khz > *best)) best = static_cast<int32_t>(khz);
    }
    return best;
}
} // namespace

void InstallPlatformPlugins() {
    auto& device = JavaRegistry::Define("com.zorvagames.device.DeviceUtils");
    if (auto country = LocaleCountry())
        device.staticMethods["GetCountry"] = [c = *country](const JavaArgs&) -> JavaValue { return c; };
    if (auto cpu = CpuName())
        device.staticMethods["GetCPU"] = [c = *cpu](const JavaArgs&) -> JavaValue { return c; };
    if (auto freq = MaxCpuFreq())
        device.staticMethods["GetMaxCpuFreq"] = [f = *freq](const JavaArgs&) -> JavaValue { return f; };
}

} // namespace engine
