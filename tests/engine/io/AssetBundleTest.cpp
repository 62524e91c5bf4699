/*
 * Checks how loading a bundle makes its scenes loadable and how unloading takes them away again,
 * both at once and across frames. A bundle file names its scenes, while a builder registered under
 * the same name creates their objects when the scene is loaded. Tests write a bundle into the
 * scratch application folder, load it, and step a manual frame runner until the scene or bundle
 * operation is done. Loaded bundles and builders are static state, which IoTestFolder resets at
 * the end.
 */
#include "engine/io/AssetBundle.h"

#include "IoTestFolder.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

using engine::AssetBundle;
using engine::SceneManager;

namespace {

// Returns the full path, as LoadFromFile needs, though the file is written relative to the
// application folder. A prefix puts other bytes ahead of the bundle, which then has to be loaded
// at an offset equal to the prefix length.
std::string WriteBundle(const IoTestFolder& f, const std::string& file, const std::string& name,
                        const std::vector<std::string>& scenes, const std::string& prefix = {}) {
    f.Write(file, prefix + AssetBundle::MakeBundleText(name, scenes, "payload bytes"));
    return f.app + "/" + file;
}

} // namespace

TEST(AssetBundleTest, LoadingRegistersTheScenesAndUnloadingRemovesThem) {
    IoTestFolder f;
    ManualFrameRunner runner;
    std::string path = WriteBundle(f, "b1", "hybrid_initial", {"InitialScene", "Other"});
    AssetBundle::RegisterSceneBuilder("InitialScene", [] { engine::GameObject::Create("FromBundle"); });

    // A registered builder alone does not make the scene loadable; a loaded bundle has to list it.
    EXPECT_FALSE(SceneManager::CanLoad("InitialScene"));
    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "hybrid_initial");
    EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
    EXPECT_TRUE(SceneManager::CanLoad("InitialScene"));
    EXPECT_TRUE(SceneManager::CanLoad("Other")); // no builder: loadable and empty

    auto op = SceneManager::LoadSceneAsync("InitialScene");
    ASSERT_TRUE(runner.Player().RunUntil([&] { return op->IsDone(); }, 5));
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "InitialScene");
    EXPECT_NE(engine::GameObject::Find("FromBundle"), nullptr);

    bundle->Unload(false);
    // Unloading only stops further loads of the scene; it does not touch the one already active.
    EXPECT_FALSE(SceneManager::CanLoad("InitialScene"));
    EXPECT_NE(engine::GameObject::Find("FromBundle"), nullptr); // a built scene stays
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    bundle->Unload(false); // a second unload does nothing
}

TEST(AssetBundleTest, UnloadDestroysTheObjectsLoadedFromItOnlyWhenAsked) {
    IoTestFolder f;
    ManualFrameRunner runner;
    std::string path = WriteBundle(f, "b1", "scenes", {"Built"});
    // One object belongs to the scene and one is marked to survive, so the test can tell which of
    // them Unload(true) takes.
    AssetBundle::RegisterSceneBuilder("Built", [] {
        engine::GameObject::Create("FromBundle");
        engine::Object::DontDestroyOnLoad(engine::GameObject::Create("KeptByTheScene"));
    });
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "unload(true)" : "unload(false)");
        // Made anew in each pass, because the end of the loop removes it.
        engine::Object::DontDestroyOnLoad(engine::GameObject::Create("NotFromBundle"));
        auto bundle = AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(bundle);
        auto op = SceneManager::LoadSceneAsync("Built");
        ASSERT_TRUE(runner.Player().RunUntil([&] { return op->IsDone(); }, 5));
        // A handle, since the object may be destroyed below and a raw pointer would then dangle.
        engine::Ref<engine::GameObject> built(engine::GameObject::Find("FromBundle"));
        ASSERT_TRUE(built);

        bundle->Unload(all);
        // The frame gives a destruction put off to its end time to happen before the handle is
        // read.
        runner.Player().Step();
        EXPECT_EQ(static_cast<bool>(built), !all);
        for (const char* other : {"NotFromBundle", "KeptByTheScene"}) {
            auto* go = engine::GameObject::Find(other);
            EXPECT_NE(go, nullptr) << other;
            // Neither object goes with a scene, so without this the next pass could find the
            // leftovers by name and prove nothing.
            engine::Object::DestroyImmediate(go);
        }
    }
    AssetBundle::UnregisterSceneBuilder("Built");
}

TEST(AssetBundleTest, FailedLoadsGiveNoneAndAnError) {
    IoTestFolder f;
    engine::LogCapture log;
    EXPECT_EQ(AssetBundle::LoadFromFile(f.app + "/missing"), nullptr);
    f.Write("notabundle", "hello\nworld\n");
    EXPECT_EQ(AssetBundle::LoadFromFile(f.app + "/notabundle"), nullptr);
    // The header line is right this time, but the index has no name, which is enough to refuse the
    // bundle.
    f.Write("noname", "ZRVBUNDLE1\n{\"scenes\":[]}\n");
    EXPECT_EQ(AssetBundle::LoadFromFile(f.app + "/noname"), nullptr);

    std::string path = WriteBundle(f, "b1", "same", {});
    // The result is not kept, yet the next load still counts as a duplicate: the class itself
    // keeps track of what is loaded.
    ASSERT_TRUE(AssetBundle::LoadFromFile(path));
    EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr); // the same bundle twice
    EXPECT_TRUE(log.Contains("another AssetBundle with the same files is already loaded"));
    // Exactly two of the four failed loads may carry this message, so the kinds of failure stay
    // distinguishable in the log.
    EXPECT_EQ(log.Count("Failed to read data for the AssetBundle"), 2u);
}

TEST(AssetBundleTest, AsyncLoadAtAnOffsetCompletesOnALaterFrame) {
    IoTestFolder f;
    ManualFrameRunner runner;
    const std::string prefix = "PACKHEADER-0123456789";
    std::string path = WriteBundle(f, "pack", "at_offset", {"S"}, prefix);

    // The offset is 21, the length of the prefix, so reading starts at the bundle's own header.
    auto req = AssetBundle::LoadFromFileAsync(path, 0, prefix.size());
    // Even for a small local file the request stays open until a frame has run, and it gives no
    // bundle before that.
    EXPECT_FALSE(req->IsDone());
    EXPECT_EQ(req->assetBundle(), nullptr);
    ASSERT_TRUE(runner.Player().RunUntil([&] { return req->IsDone(); }, 5));
    ASSERT_TRUE(req->assetBundle());
    EXPECT_EQ(req->assetBundle()->name(), "at_offset");
    EXPECT_TRUE(SceneManager::CanLoad("S"));

    auto unload = req->assetBundle()->UnloadAsync(true);
    EXPECT_FALSE(unload->IsDone());
    // The scenes stay loadable while the unload is pending and go only when it completes.
    EXPECT_TRUE(SceneManager::CanLoad("S"));
    ASSERT_TRUE(runner.Player().RunUntil([&] { return unload->IsDone(); }, 5));
    EXPECT_FALSE(SceneManager::CanLoad("S"));
}

TEST(AssetBundleTest, AsyncLoadOfAMissingFileCompletesWithoutBundle) {
    IoTestFolder f;
    ManualFrameRunner runner;
    engine::LogCapture log;
    auto req = AssetBundle::LoadFromFileAsync(f.app + "/missing");
    // A failed load must still complete, or callers waiting for IsDone would hang; they learn of
    // the failure from the empty bundle.
    ASSERT_TRUE(runner.Player().RunUntil([&] { return req->IsDone(); }, 5));
    EXPECT_EQ(req->assetBundle(), nullptr);
    EXPECT_TRUE(log.Contains("Unable to open archive file"));
}
