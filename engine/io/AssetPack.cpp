/*
 * Turns asset names into a file path, offset and size, so callers can read packaged bytes
 * themselves. Retrieval settles once whether the pack is a folder, a pack file or absent, and the
 * request keeps that answer. For a folder, each lookup asks the file system; for a pack file, it
 * searches the index that was read and checked at retrieval. WritePackFile produces the layout
 * that ReadIndex accepts.
 */
#include "engine/io/AssetPack.h"

#include "engine/core/Debug.h"
#include "engine/io/Application.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace engine {
namespace {

using Index = std::vector<std::pair<std::string, AssetLocation>>;

constexpr const char* kPackMagic = "ZRVPACK1";
constexpr size_t kMaxIndexLine = 16 * 1024 * 1024;

// Checks whole path segments: "a/../b" is refused but "a..b" passes. A null byte is refused
// because system calls would end the path there.
bool IsSafeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    for (const auto& part : fs::path(name))
        if (part == ".." || part == ".") return false;
    return true;
}

// The index of a pack file; none when the file is not a pack or an entry lies outside it.
std::optional<std::vector<std::pair<std::string, AssetLocation>>> ReadIndex(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string magic, line;
    if (!std::getline(in, magic) || magic != kPackMagic) return std::nullopt;
    if (!std::getline(in, line) || line.size() > kMaxIndexLine) return std::nullopt;
    std::error_code ec;
    const uint64_t fileSize = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    auto doc = nlohmann::json::parse(line, nullptr, false);
    if (!doc.is_object() || !doc.contains("assets") || !doc["assets"].is_array()) return std::nullopt;
    std::vector<std::pair<std::string, AssetLocation>> index;
    for (auto& a : doc["assets"]) {
        // One bad entry rejects the whole pack. The unsigned test turns away negative and
        // fractional numbers before they are converted.
        if (!a.is_object() || !a.value("name", nlohmann::json()).is_string() ||
            !a.value("offset", nlohmann::json()).is_number_unsigned() ||
            !a.value("size", nlohmann::json()).is_number_unsigned())
            return std::nullopt;
        AssetLocation loc{file, a["offset"].get<uint64_t>(), a["size"].get<uint64_t>()};
        // Testing the offset first keeps the subtraction from wrapping, and not adding the two
        // avoids overflow. In a file of 100 bytes, offset 90 with size 10 passes and size 11
        // fails.
        if (loc.offset > fileSize || loc.size > fileSize - loc.offset) return std::nullopt;
        index.emplace_back(a["name"].get<std::string>(), loc);
    }
    return index;
}

} // namespace

AssetPackRequest::AssetPackRequest(std::string packName, std::string folder, std::string packFile,
                                   std::vector<std::pair<std::string, AssetLocation>> index)
    : packName_(std::move(packName)), folder_(std::move(folder)), packFile_(std::move(packFile)),
      index_(std::move(index)) {}

std::optional<AssetLocation> AssetPackRequest::GetAssetLocation(const std::string& assetName) const {
    if (!IsSafeName(assetName)) return std::nullopt;
    // A request has either a folder or an index. In a folder the size is taken at the time of the
    // call, and a directory or missing file gives none.
    if (!folder_.empty()) {
        std::string path = folder_ + "/" + assetName;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return std::nullopt;
        uint64_t size = fs::file_size(path, ec);
        if (ec) return std::nullopt;
        return AssetLocation{path, 0, size};
    }
    // Names are matched exactly, and the first of two equal names wins.
    for (auto& [name, loc] : index_)
        if (name == assetName) return loc;
    return std::nullopt;
}

std::string AssetPack::PacksFolder() { return Application::appFolder() + "/AssetPacks"; }

std::shared_ptr<AssetPackRequest> AssetPack::RetrieveAssetPackAsync(const std::string& packName) {
    // The result is never null: a bad name, like a missing or damaged pack, gives a request with
    // no folder and no file, for which Available is false.
    if (!IsSafeName(packName)) return std::make_shared<AssetPackRequest>(packName, "", "", Index{});
    const std::string folder = PacksFolder() + "/" + packName;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return std::make_shared<AssetPackRequest>(packName, folder, "", Index{});
    const std::string file = folder + ".pack";
    if (fs::is_regular_file(file, ec)) {
        if (auto index = ReadIndex(file)) return std::make_shared<AssetPackRequest>(packName, "", file, *index);
        Debug::LogError("Asset pack " + file + " is damaged");
    }
    return std::make_shared<AssetPackRequest>(packName, "", "", Index{});
}

bool AssetPack::WritePackFile(const std::string& path,
                              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& assets) {
    // The offsets depend on the length of the index line that holds them: grow it until it stops changing.
    std::string header;
    // With one asset "a" of 3 bytes, the first pass assumes an empty index, writes offset 10 and
    // gets a line of 46 bytes. The second writes 8 + 1 + 46 + 1 = 56, the length stays 46, and the
    // loop ends. Larger offsets never shorten the line, so the guess only grows until it settles.
    for (size_t guess = 0;;) {
        uint64_t offset = std::string(kPackMagic).size() + 1 + guess + 1;
        nlohmann::json list = nlohmann::json::array();
        for (auto& [name, bytes] : assets) {
            list.push_back({{"name", name}, {"offset", offset}, {"size", static_cast<uint64_t>(bytes.size())}});
            offset += bytes.size();
        }
        header = nlohmann::json{{"assets", list}}.dump();
        if (header.size() == guess) break;
        guess = header.size();
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kPackMagic << '\n' << header << '\n';
    // The bytes follow without separators in the same order as the index, which the computed
    // offsets rely on.
    for (auto& a : assets) out.write(reinterpret_cast<const char*>(a.second.data()), static_cast<std::streamsize>(a.second.size()));
    // Closing flushes the buffer, so a late write error, such as a full disk, still shows in the
    // result.
    out.close();
    return static_cast<bool>(out);
}

} // namespace engine
