/*
 * Checks that an asset pack turns an asset name into a path, offset and size, whether the pack is
 * a folder of plain files or one file with an index. The tests read the located bytes back
 * directly and compare them with what was written. A missing or damaged pack still gives a
 * request, but one that is not available.
 */
#include "engine/io/AssetPack.h"

#include "IoTestFolder.h"
#include "engine/core/Debug.h"

#include <gtest/gtest.h>

#include <fstream>

using engine::AssetPack;

namespace {

// Reads exactly the located range. If the file ends early, the rest of the string stays zero bytes
// and the comparison fails.
std::string ReadRange(const engine::AssetLocation& loc) {
    std::ifstream in(loc.path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(loc.offset));
    std::string s(loc.size, '\0');
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    return s;
}

} // namespace

TEST(AssetPackTest, FolderPackLocatesWholeFiles) {
    IoTestFolder f;
    f.Write("AssetPacks/StreamingAssets/a.zrvbundle", "alpha");
    auto req = AssetPack::RetrieveAssetPackAsync("StreamingAssets");
    // Done on return: no Player exists here to step the request.
    ASSERT_TRUE(req->IsDone());
    EXPECT_TRUE(req->Available());
    auto loc = req->GetAssetLocation("a.zrvbundle");
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->offset, 0u);
    EXPECT_EQ(ReadRange(*loc), "alpha");
    EXPECT_FALSE(req->GetAssetLocation("b.zrvbundle"));
    // This path would lead back to the existing file, but a name that climbs out of the pack
    // folder is refused.
    EXPECT_FALSE(req->GetAssetLocation("../StreamingAssets/a.zrvbundle"));
}

TEST(AssetPackTest, PackFileLocatesAssetsByOffsetAndSize) {
    IoTestFolder f;
    std::filesystem::create_directories(AssetPack::PacksFolder());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> assets;
    for (int i = 0; i < 30; ++i) { // enough entries that the index's own length moves the offsets
        // Each body has its own number and length, for example 6 bytes for asset 0 and 19 for
        // asset 12, so a wrong offset or size shows up.
        std::string body = "body-" + std::to_string(i) + std::string(static_cast<size_t>(i), '#');
        assets.emplace_back("asset" + std::to_string(i) + ".zrvbundle", std::vector<uint8_t>(body.begin(), body.end()));
    }
    // An empty asset must still be found, with a size of 0, and not be taken for a missing one.
    assets.emplace_back("empty.zrvbundle", std::vector<uint8_t>{});
    ASSERT_TRUE(AssetPack::WritePackFile(AssetPack::PacksFolder() + "/StreamingAssets.pack", assets));

    auto req = AssetPack::RetrieveAssetPackAsync("StreamingAssets");
    EXPECT_TRUE(req->Available());
    for (auto& [name, bytes] : assets) {
        auto loc = req->GetAssetLocation(name);
        ASSERT_TRUE(loc) << name;
        EXPECT_EQ(ReadRange(*loc), std::string(bytes.begin(), bytes.end())) << name;
    }
    EXPECT_FALSE(req->GetAssetLocation("missing.zrvbundle"));
}

TEST(AssetPackTest, MissingOrDamagedPackHasNoAssets) {
    IoTestFolder f;
    EXPECT_FALSE(AssetPack::RetrieveAssetPackAsync("StreamingAssets")->Available());

    // An index entry that reaches past the end of the file.
    f.Write("AssetPacks/StreamingAssets.pack", "ZRVPACK1\n{\"assets\":[{\"name\":\"a\",\"offset\":20,\"size\":100}]}\nxx");
    engine::LogCapture log;
    auto req = AssetPack::RetrieveAssetPackAsync("StreamingAssets");
    // The entry ends at 20 + 100 = 120, but the file has only 60 bytes. One bad entry makes the
    // whole pack unavailable.
    EXPECT_FALSE(req->Available());
    EXPECT_FALSE(req->GetAssetLocation("a"));
    EXPECT_TRUE(log.Contains("damaged"));
}
