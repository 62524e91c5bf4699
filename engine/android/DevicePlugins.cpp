// Stand-ins for the device id plug-in, the packaged-bundle reader and the engine's Java player class.
//
// com.zorvagames.device.DeviceUtils.GetDeviceID answers this machine's id (/etc/machine-id), or none.
// com.zorvagames.Reader reads assets of the install-time asset pack "StreamingAssets" out to files:
// Open(activity) must come first; ReadToFile(name, outFile) gives false for an asset the pack lacks.
// engine.Player.currentActivity gives the one activity of the player.
#include "engine/android/AndroidJava.h"
#include "engine/android/StandInPlugins.h"
#include "engine/io/Application.h"
#include "engine/io/AssetPack.h"

#include <atomic>
#include <fstream>
#include <memory>

namespace engine {
namespace {

std::string Text(const JavaArgs& args, size_t i) {
    if (i < args.size())
        if (auto* s = std::get_if<std::string>(&args[i])) return *s;
    throw JavaException("java.lang.IllegalArgumentException: argument " + std::to_string(i) + " is not a string");
}

// Copies the asset's bytes to outFile; false when the pack lacks it or the copy fails.
bool ReadToFile(const std::string& name, const std::string& outFile) {
    auto pack = AssetPack::RetrieveAssetPackAsync("StreamingAssets");
    auto location = pack->GetAssetLocation(name);
    if (!location) return false;
    std::ifstream in(location->path, std::ios::binary);
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    in.seekg(static_cast<std::streamoff>(location->offset));
    std::vector<char> buffer(1 << 20);
    uint64_t left = location->size;
    while (left > 0 && in) {
        auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, buffer.size()));
        in.read(buffer.data(), n);
        out.write(buffer.data(), in.gcount());
        left -= static_cast<uint64_t>(in.gcount());
    }
    out.close();
    return left == 0 && static_cast<bool>(out);
}

} // namespace

void InstallDevicePlugins() {
    JavaClassDef device;
    device.staticMethods["GetDeviceID"] = [](const JavaArgs&) -> JavaValue {
        std::string id = Application::device().deviceUniqueIdentifier;
        if (id.empty()) return std::monostate{};
        return id;
    };
    JavaRegistry::Register("com.zorvagames.device.DeviceUtils", std::move(device));

    auto opened = std::make_shared<std::atomic<bool>>(false);
    JavaClassDef reader;
    reader.staticMethods["Open"] = [opened](const JavaArgs& args) -> JavaValue {
        if (args.empty() || !std::holds_alternative<std::shared_ptr<JavaInstance>>(args[0]))
            throw JavaException("java.lang.NullPointerException: Open needs the activity");
        opened->store(true);
        return std::monostate{};
    };
    reader.staticMethods["ReadToFile"] = [opened](const JavaArgs& args) -> JavaValue {
        if (!opened->load()) throw JavaException("java.lang.IllegalStateException: Reader is not open");
        return ReadToFile(Text(args, 0), Text(args, 1));
    };
    JavaRegistry::Register("com.zorvagames.Reader", std::move(reader));

    auto activity = std::make_shared<JavaInstance>();
    activity->className = "android.app.Activity";
    JavaClassDef player;
    player.staticMethods["currentActivity"] = [activity](const JavaArgs&) -> JavaValue { return activity; };
    JavaRegistry::Register("engine.Player", std::move(player));
}

} // namespace engine
