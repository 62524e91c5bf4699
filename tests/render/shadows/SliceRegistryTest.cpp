/*
 * Checks how objects found by tag are sorted into a fixed number of shadow slices, and which
 * rotation the shadow light takes. The tests build small object trees in a scene, run registration
 * passes over a tag, and then read back which slice holds which object. Objects with the same
 * parent, or where one is the parent of the other, are expected in one slice, and others take a
 * free slice until none is left. Slices keep their members between passes, so the order of
 * registering, refreshing and resetting within a test decides the expected indices. The last test
 * needs no slices and works on the setting alone.
 */
#include "ShadowScene.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/render/Light.h"
#include "render/shadows/PerObjectShadowSliceManager.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::render;
using shadow_test::kTag;

namespace {

class SliceRegistryTest : public shadow_test::ShadowScene {
protected:
    void SetUp() override {
        ShadowScene::SetUp();
        setting = std::make_shared<PerObjectShadowSetting>();
    }
    // Builds the manager on first use from the setting as it stands then. A test that wants
    // another limit must therefore change the setting first, and `manager.reset()` followed by
    // this call gives a manager with empty slices.
    PerObjectShadowSliceManager& Manager() {
        if (!manager) manager = std::make_unique<PerObjectShadowSliceManager>(setting);
        return *manager;
    }
    // The index of the slice that holds the object, or -1.
    int SliceOf(const GameObject* go) {
        const auto& slices = Manager().SliceDataList();
        for (size_t i = 0; i < slices.size(); ++i)
            if (slices[i].Holds(go)) return static_cast<int>(i);
        return -1;
    }

    std::shared_ptr<PerObjectShadowSetting> setting;
    // Null until the first Manager() call, and again after a reset.
    std::unique_ptr<PerObjectShadowSliceManager> manager;
};

TEST_F(SliceRegistryTest, RelativesShareASliceWhicheverComesFirst) {
    enum class Kin { TwoRoots, Siblings, ParentFirst, ChildFirst, GrandparentFirst, Unrelated };
    struct Case {
        Kin kin;
        bool shared;
    };
    // Sharing reaches one step only: a common parent, which for two roots is no parent at all, or
    // a direct parent and child link in either order. A grandparent is already too far.
    const Case cases[] = {{Kin::TwoRoots, true},   {Kin::Siblings, true},          {Kin::ParentFirst, true},
                          {Kin::ChildFirst, true}, {Kin::GrandparentFirst, false}, {Kin::Unrelated, false}};
    for (const Case& c : cases) {
        manager.reset();
        SCOPED_TRACE(static_cast<int>(c.kin));
        // `first` carries tag A and is registered before `second`, which carries tag B.
        GameObject* first = nullptr;
        GameObject* second = nullptr;
        switch (c.kin) {
        case Kin::TwoRoots:
            first = Object("first", nullptr, "A");
            second = Object("second", nullptr, "B");
            break;
        case Kin::Siblings: {
            auto* parent = Object("parent", nullptr, "");
            first = Object("first", parent, "A");
            second = Object("second", parent, "B");
            break;
        }
        case Kin::ParentFirst:
            first = Object("parent", Object("root", nullptr, ""), "A");
            second = Object("child", first, "B");
            break;
        case Kin::ChildFirst:
            // Created parent first but registered child first, since the tag passes below and not
            // the order of creation decide who comes first.
            second = Object("parent", Object("root", nullptr, ""), "B");
            first = Object("child", second, "A");
            break;
        case Kin::GrandparentFirst:
            // The object in between carries no tag, so it is never registered and cannot link the
            // two.
            first = Object("grandparent", Object("root", nullptr, ""), "A");
            second = Object("grandchild", Object("middle", first, ""), "B");
            break;
        case Kin::Unrelated:
            first = Object("first", Object("p1", nullptr, ""), "A");
            second = Object("second", Object("p2", nullptr, ""), "B");
            break;
        }
        Manager().RegisterGameObjectsByTag("A", false);
        Manager().RegisterGameObjectsByTag("B", false);
        EXPECT_EQ(SliceOf(first), 0);
        // The manager is new in each case, so `first` takes slice 0 and an unrelated `second` goes
        // on to slice 1.
        EXPECT_EQ(SliceOf(second), c.shared ? 0 : 1);
        // The objects outlive their case, so the tags come off to keep them out of the next case's
        // passes.
        Tags::SetTag(first, "Untagged");
        Tags::SetTag(second, "Untagged");
    }
}

TEST_F(SliceRegistryTest, AFifthUnrelatedObjectIsRefusedOnEveryPassWhileRootsAllShareOneSlice) {
    // A separate parent for each caster leaves no two related, so five casters compete for four
    // slices.
    for (int i = 0; i < 5; ++i)
        Object("caster" + std::to_string(i), Object("parent" + std::to_string(i), nullptr, ""));
    LogCapture log;
    Manager().RegisterGameObjectsByTag(kTag, false);
    Manager().RegisterGameObjectsByTag(kTag, false);
    // One message per pass: the four held casters are passed over quietly the second time, and
    // only caster4 is refused again.
    EXPECT_EQ(log.Count("数量限制超了"), 2u);
    EXPECT_EQ(Manager().ValidSliceCount(), 4);
    EXPECT_EQ(SliceOf(GameObject::Find("caster4")), -1);

    manager.reset();
    log.Clear();
    for (int i = 0; i < 5; ++i)
        Object("root" + std::to_string(i), nullptr, "A");
    Manager().RegisterGameObjectsByTag("A", false);
    EXPECT_EQ(log.Count("数量限制超了"), 0u);
    EXPECT_EQ(Manager().SliceDataList()[0].gameObjects.size(), 5u);
}

TEST_F(SliceRegistryTest, ARefreshEmptiesSlicesWithDeadOrInactiveMembersAndFreesThemForNewObjects) {
    auto* a = Object("a", Object("pa", nullptr, ""));
    auto* b1 = Object("b1", Object("pb", nullptr, ""));
    auto* b2 = Object("b2", b1->transform()->parent()->gameObject());
    Manager().RegisterGameObjectsByTag(kTag, false);
    ASSERT_EQ(SliceOf(a), 0);
    ASSERT_EQ(SliceOf(b2), 1);

    // Without a refresh, an invalid slice early in the list takes a newcomer even though a later slice
    // holds its sibling, and keeps its old member.
    a->SetActive(false);
    // The count drops without a refresh, so it follows the members' present state, although `a` is
    // still listed in slice 0.
    EXPECT_EQ(Manager().ValidSliceCount(), 1);
    auto* b3 = Object("b3", b1->transform()->parent()->gameObject());
    Manager().RegisterGameObjectsByTag(kTag, false);
    EXPECT_EQ(SliceOf(b3), 0);
    EXPECT_EQ(SliceOf(a), 0);

    // Registering members again changes nothing, also with siblings in another slice.
    a->SetActive(true);
    Manager().RegisterGameObjectsByTag(kTag, false);
    EXPECT_EQ(SliceOf(b2), 1);
    EXPECT_EQ(SliceOf(b3), 0);

    // One dead member empties its whole slice; slices of live, active members stay as they are.
    Object::DestroyImmediate(b1);
    Manager().UpdateGameObjects();
    EXPECT_TRUE(Manager().SliceDataList()[1].gameObjects.empty());
    // The two left are `a` and b3.
    EXPECT_EQ(Manager().SliceDataList()[0].gameObjects.size(), 2u);
    Manager().RegisterGameObjectsByTag(kTag, false);
    EXPECT_EQ(SliceOf(b2), 0); // joins its sibling b3

    // An inactive member empties its slice too, which the next object registered then takes.
    a->SetActive(false);
    Manager().UpdateGameObjects();
    EXPECT_EQ(Manager().ValidSliceCount(), 0);
    Manager().RegisterGameObjectsByTag(kTag, false);
    EXPECT_EQ(SliceOf(b2), 0);
    // The pass skips the inactive `a`, while b2 and its sibling b3 are registered afresh.
    EXPECT_EQ(SliceOf(a), -1);
}

TEST_F(SliceRegistryTest, RenderersJoinOnlyWithAnEnabledShadowCasterPass) {
    auto* plain = Object("plain", Object("p1", nullptr, ""));
    auto* caster = Caster("caster", UnitBoxAt({}), Object("p2", nullptr, ""));
    auto* muted = Caster("muted", UnitBoxAt({}), Object("p3", nullptr, ""));
    // The renderer stays in place and only its pass is switched off, which must cost the object
    // its renderer entry but not its slice.
    RendererOf(muted)->sharedMaterial()->SetShaderPassEnabled("ShadowCaster", false);
    LogCapture log;
    Manager().RegisterGameObjectsByTag(kTag, false);

    const auto& slices = Manager().SliceDataList();
    EXPECT_TRUE(slices[SliceOf(plain)].renderers.empty()); // valid, casts nothing
    ASSERT_EQ(slices[SliceOf(caster)].renderers.size(), 1u);
    EXPECT_EQ(slices[SliceOf(caster)].renderers[0], RendererOf(caster));
    EXPECT_TRUE(slices[SliceOf(muted)].renderers.empty());
    EXPECT_EQ(Manager().ValidSliceCount(), 3);
    const auto errors = log.Entries();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].type, LogType::Error);
    EXPECT_EQ(errors[0].text, "muted");
}

TEST_F(SliceRegistryTest, AnErrorEndsTheTagPassSilentlyKeepingWhatCameBefore) {
    auto* before = Object("before", Object("p1", nullptr, ""));
    auto* broken = Caster("broken", UnitBoxAt({}), Object("p2", nullptr, ""));
    // With no materials, the renderer step fails after the object has already entered its slice.
    RendererOf(broken)->SetSharedMaterials({});
    auto* after = Object("after", Object("p3", nullptr, ""));
    EXPECT_NO_THROW(Manager().RegisterGameObjectsByTag(kTag, false));
    EXPECT_EQ(SliceOf(before), 0);
    EXPECT_EQ(SliceOf(broken), 1); // joined before its renderer failed
    // The pass stopped at `broken`, so this object was never reached although slices were free.
    EXPECT_EQ(SliceOf(after), -1);

    EXPECT_NO_THROW(Manager().RegisterGameObjectsByTag("NoSuchTag", false));
}

TEST_F(SliceRegistryTest, RemoveClearAndTheSliceCountLimits) {
    auto* only = Object("only");
    Manager().RegisterGameObjectsByTag(kTag, false);
    Manager().RemoveGameObject(only);
    EXPECT_TRUE(Manager().SliceDataList()[0].gameObjects.empty());
    Manager().RemoveGameObject(only); // held by none: nothing changes
    Manager().RegisterGameObjectsByTag(kTag, false);
    Manager().Clear();
    EXPECT_EQ(Manager().ValidSliceCount(), 0);
    EXPECT_EQ(Manager().SliceDataList().size(), 4u);

    setting->maxRenderObjects = 2; // a manager keeps the count it was made with
    EXPECT_EQ(Manager().SliceDataList().size(), 4u);
    // Needed for the new limit to count, as the next Manager() call reads it.
    manager.reset();
    setting->maxRenderObjects = 0;
    EXPECT_TRUE(Manager().SliceDataList().empty());
    LogCapture log;
    // `only` still has its tag, and with no slices even a single object is over the limit.
    Manager().RegisterGameObjectsByTag(kTag, false);
    EXPECT_TRUE(log.Contains("数量限制超了"));
    EXPECT_EQ(Manager().ValidSliceCount(), 0);

    setting->maxRenderObjects = -1;
    // The cast keeps this an expression. Without it, the statement would declare a new variable
    // called `setting` and not pass the existing one.
    EXPECT_THROW((void)PerObjectShadowSliceManager(setting), engine::ArgumentException);
    EXPECT_THROW((void)PerObjectShadowSliceManager(nullptr), engine::ArgumentNullException);
}

TEST_F(SliceRegistryTest, LightRotationFollowsTheMainLightElseTheSettingsAngles) {
    // Compares where two perpendicular axes end up, which fixes a rotation fully. Comparing
    // components would fail for q and -q, which turn vectors alike.
    auto sameRotation = [](const Quaternion& a, const Quaternion& b) {
        for (const Vector3& v : {Vector3::forward(), Vector3::up()}) {
            const Vector3 d = a * v - b * v;
            if (d.magnitude() > 1e-5f) return false;
        }
        return true;
    };
    setting->eulerAngles = {50, -30, 0};
    const Quaternion fromAngles = Quaternion::Euler(50, -30, 0);
    EXPECT_TRUE(sameRotation(setting->LightRotation(), fromAngles));
    setting->lightDirectionType = LightDirectionType::MainDirectionalLight;
    EXPECT_TRUE(sameRotation(setting->LightRotation(), fromAngles)); // no light named "MainLight"

    // An active light under another name, with its own rotation, shows that the light is chosen by
    // name.
    auto* other = GameObject::Create("Sun")->AddComponent<Light>();
    other->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    auto* main = GameObject::Create("MainLight")->AddComponent<Light>();
    const Quaternion lightPose = Quaternion::Euler(10, 200, -35);
    main->transform()->SetRotation(lightPose);
    EXPECT_TRUE(sameRotation(setting->LightRotation(), lightPose));
    // The direction is the rotated up axis, not forward.
    EXPECT_LT((lightPose * Vector3::up() - setting->LightDirection()).magnitude(), 1e-5f);

    // Switched off, the cached light gives way to the next one found, or to the angles.
    main->gameObject()->SetActive(false);
    // Only "Sun" is still active, and it is not taken as a substitute.
    EXPECT_TRUE(sameRotation(setting->LightRotation(), fromAngles));
    auto* second = GameObject::Create("MainLight")->AddComponent<Light>();
    second->transform()->SetRotation(Quaternion::Euler(80, 0, 0));
    EXPECT_TRUE(sameRotation(setting->LightRotation(), Quaternion::Euler(80, 0, 0)));
    second->transform()->SetRotation(
        Quaternion::Euler(90, 45, 0)); // straight down, where y and z fold together
    EXPECT_TRUE(sameRotation(setting->LightRotation(), Quaternion::Euler(90, 45, 0)));

    // A value outside the two types used above gives no rotation, even with an active "MainLight"
    // in the scene.
    setting->lightDirectionType = static_cast<LightDirectionType>(7);
    EXPECT_EQ(setting->LightRotation(), Quaternion::identity());
}

} // namespace
