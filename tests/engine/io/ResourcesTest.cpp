/*
 * Covers loading files below the Resources folder and building objects from registered templates.
 * Text and JSON are looked up by a relative path whose extension may be left out, and a failed
 * lookup gives an empty result. Templates live in a static registry: a name must be registered
 * before Instantiate finds it, and stays until it is unregistered.
 */
#include "engine/io/Resources.h"

#include "IoTestFolder.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using engine::Resources;

TEST(ResourcesTest, FindsFilesByNameWithOrWithoutExtension) {
    IoTestFolder f;
    f.Write("Resources/Text/string_en.json", "[[\"k\",\"v\"]]");
    f.Write("Resources/RuntimeData.json", "{\"_version\": \"1.0\"}");
    f.Write("Resources/plain", "as is");
    f.Write("outside.txt", "secret");

    EXPECT_EQ(Resources::LoadText("Text/string_en"), "[[\"k\",\"v\"]]");
    EXPECT_EQ(Resources::LoadText("plain"), "as is");
    EXPECT_EQ((*Resources::LoadJson("RuntimeData"))["_version"], "1.0");
    auto asset = Resources::LoadTextAsset("Text/string_en");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->Name(), "string_en");

    // outside.txt does exist one level above Resources, so the two dotted paths must be refused
    // for leaving the folder, not for a missing file.
    for (const char* bad : {"missing", "", "../outside", "Text/../../outside", "/etc/hostname"})
        EXPECT_FALSE(Resources::LoadText(bad)) << bad;
    f.Write("Resources/broken.json", "{not json");
    EXPECT_FALSE(Resources::LoadJson("broken"));
}

TEST(ResourcesTest, TemplatesInstantiateCopiesInTheActiveScene) {
    IoTestFolder f;
    engine::Player player(std::make_shared<engine::ManualClock>());
    EXPECT_EQ(Resources::LoadTemplate("EventSystem"), nullptr);
    EXPECT_EQ(Resources::Instantiate("EventSystem"), nullptr);

    int made = 0;
    // The callback fills in each new object and holds a reference to the local counter, so the
    // registration must not outlive this test.
    Resources::RegisterTemplate("EventSystem", [&](engine::GameObject* go) {
        ++made;
        engine::GameObject::Create("child")->transform()->SetParent(go->transform());
    });
    engine::GameObject* a = Resources::Instantiate("EventSystem");
    engine::GameObject* b = Resources::LoadTemplate("EventSystem")->Instantiate();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(a->Name(), "EventSystem(Clone)");
    // The callback ran twice, but each clone gets its own child.
    EXPECT_EQ(a->transform()->childCount(), 1);

    Resources::UnregisterTemplate("EventSystem");
    EXPECT_EQ(Resources::LoadTemplate("EventSystem"), nullptr);
}
