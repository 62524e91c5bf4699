/*
 * Pins down the life cycle of engine objects by comparing an exact log of hook calls. The test
 * behaviours append to one global log, the tests drive frames by hand through Player::Step, and
 * the expected sequence shows both which hooks ran and in what order. The fixture empties the log
 * before each test, and some tests empty it again once their setup is done. Ref handles and
 * lookups by name then show what is left after a destruction or a scene load.
 */
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Global because AddComponent builds the behaviours without arguments, so a test cannot hand them
// a log of its own.
std::vector<std::string> g_log;

// The tag can only be set once AddComponent has returned. On an active object Awake and OnEnable
// have already run by then, so they log without it.
struct Hooks : Behaviour {
    std::string tag;
    void Awake() override { g_log.push_back(tag + ".Awake"); }
    void OnEnable() override { g_log.push_back(tag + ".OnEnable"); }
    void Start() override { g_log.push_back(tag + ".Start"); }
    void Update() override { g_log.push_back(tag + ".Update"); }
    void OnDisable() override { g_log.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(tag + ".OnDestroy"); }
};

struct Plain : Behaviour {};

// Logs nothing itself. It is there to show that an exception in one component's hook does not keep
// the other components' hooks from running.
struct Thrower : Behaviour {
    void OnDisable() override { throw InvalidOperationException("disable hook failed"); }
    void OnDestroy() override { throw InvalidOperationException("destroy hook failed"); }
};

// Writes down, in its teardown hooks, what it still sees of itself, a sibling and another object.
struct Witness : Behaviour {
    Ref<Plain> sibling;
    Ref<GameObject> other;
    // Each thing still visible adds one word, so a shorter entry tells which was lost. It tries
    // separate routes: a handle made inside the hook, a handle stored earlier, a component lookup,
    // and a handle to another object.
    void Look(const std::string& hook) {
        g_log.push_back(hook + (Ref<Witness>(this) ? " self" : "") + (sibling ? " sibling" : "") +
                        (GetComponent<Plain>() ? " found" : "") + (other ? " other" : ""));
    }
    void OnDisable() override { Look("OnDisable"); }
    void OnDestroy() override { Look("OnDestroy"); }
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    Player player{std::make_shared<ManualClock>()};
};

// The "add" entry goes in before AddComponent, so the log shows whether Awake ran inside that call
// or later, on activation.
Hooks* AddHooks(GameObject* go, const std::string& tag) {
    g_log.push_back("add " + tag);
    auto* h = go->AddComponent<Hooks>();
    h->tag = tag;
    return h;
}

TEST_F(ObjectTest, HooksRunInOrderAcrossActivationAndDestruction) {
    auto* go = GameObject::Create("a");
    auto* h = go->AddComponent<Hooks>();
    h->tag = "a";
    // Drops the entries that Awake and OnEnable made inside AddComponent, before the tag was set.
    g_log.clear();
    player.Step();
    h->SetEnabled(false);
    h->SetEnabled(true);
    go->SetActive(false);
    go->SetActive(true);
    Object::Destroy(go);
    EXPECT_TRUE(Ref<GameObject>(go)); // still there until the end of the frame
    player.Step();
    // The first step gives Start and Update, each off/on pair gives OnDisable and OnEnable, and
    // the second step gives one more Update before the teardown. Start is not repeated by enabling
    // again.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Start", "a.Update", "a.OnDisable", "a.OnEnable", "a.OnDisable",
                                               "a.OnEnable", "a.Update", "a.OnDisable", "a.OnDestroy"}));
}

// Every way an object goes runs the disable and destroy hooks while it, its components and handles to them
// are whole (also those of another object going with it, and past a hook that throws); then they read as none.
TEST_F(ObjectTest, TeardownHooksSeeEverythingWholeAndHandlesReadAsNoneAfter) {
    enum class How { EndOfFrame, Immediate, SceneUnload };
    // The builder makes nothing; loading this scene only serves to unload the current one.
    SceneManager::RegisterScene("Empty", [] {});
    for (How how : {How::EndOfFrame, How::Immediate, How::SceneUnload}) {
        g_log.clear();
        GameObject* other = GameObject::Create("other"); // a root before `go`: it goes first when its scene does
        GameObject* go = GameObject::Create("go");
        // Added before the Witness, so a throw that cut the teardown short would cost the Witness
        // its entries.
        go->AddComponent<Thrower>();
        auto* plain = go->AddComponent<Plain>();
        auto* witness = go->AddComponent<Witness>();
        witness->sibling = plain;
        witness->other = other;
        Ref<Witness> witnessRef(witness);
        Ref<Plain> plainRef(plain);
        Ref<GameObject> otherRef(other);
        // Destroy and LoadScene take effect within the following Step, while DestroyImmediate
        // needs no frame.
        if (how == How::EndOfFrame) {
            Object::Destroy(go);
            player.Step();
        } else if (how == How::Immediate) {
            Object::DestroyImmediate(go);
        } else {
            SceneManager::LoadScene("Empty");
            player.Step();
        }
        EXPECT_EQ(g_log, (std::vector<std::string>{"OnDisable self sibling found other", "OnDestroy self sibling found other"}))
            << static_cast<int>(how);
        EXPECT_FALSE(witnessRef);
        EXPECT_FALSE(plainRef);
        // Destroying `go` leaves `other` alone; only the scene unload takes both.
        EXPECT_EQ(static_cast<bool>(otherRef), how != How::SceneUnload);
        // Where `other` outlived `go`, this removes it so that the next pass starts without it.
        Object::DestroyImmediate(otherRef.get());
    }
}

TEST_F(ObjectTest, InactiveObjectAwakesOnlyWhenActivatedAndDestroyedOneReadsAsNone) {
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    // The child itself is never switched off. Its inactive parent is enough to hold back Awake,
    // which then runs inside the parent's SetActive(true).
    parent->SetActive(false);
    AddHooks(child, "c");
    EXPECT_EQ(g_log, (std::vector<std::string>{"add c"}));
    parent->SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"add c", "c.Awake", "c.OnEnable"}));
    Ref<GameObject> ref(child);
    // Destroying a parent takes its children along, so both the handle and the lookup must come up
    // empty.
    Object::DestroyImmediate(parent);
    EXPECT_FALSE(ref);
    EXPECT_EQ(GameObject::Find("child"), nullptr);
}

TEST_F(ObjectTest, FindAndSendMessage) {
    auto* root = GameObject::Create("root");
    auto* kid = GameObject::Create("kid");
    kid->transform()->SetParent(root->transform());
    EXPECT_EQ(GameObject::Find("kid"), kid);
    EXPECT_EQ(root->transform()->Find("kid")->gameObject(), kid);
    std::string got;
    auto* h = kid->AddComponent<Hooks>();
    // The handler is registered on a component but the message is sent to its GameObject, which
    // has to pass it on.
    h->RegisterMessage("OnValue", [&](const std::string& v) { got = v; });
    kid->SendMessage("OnValue", "42");
    EXPECT_EQ(got, "42");
}

TEST_F(ObjectTest, SceneLoadHoldsAtNinetyPercentAndKeepsObjectsMarkedToSurvive) {
    SceneManager::RegisterScene("Next", [] { GameObject::Create("built by Next"); });
    auto* kept = GameObject::Create("kept");
    Object::DontDestroyOnLoad(kept);
    GameObject::Create("dropped");

    auto op = SceneManager::LoadSceneAsync("Next");
    ASSERT_TRUE(op);
    op->SetAllowSceneActivation(false);
    // More frames than the load needs: progress stops at 0.9 while activation is withheld, and the
    // old scene keeps its objects.
    for (int i = 0; i < 10; ++i) player.Step();
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_NE(GameObject::Find("dropped"), nullptr);

    op->SetAllowSceneActivation(true);
    // One frame is enough to finish the held load, swap the scenes and run the builder.
    player.Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Next");
    EXPECT_EQ(GameObject::Find("dropped"), nullptr);
    EXPECT_NE(GameObject::Find("kept"), nullptr);
    EXPECT_NE(GameObject::Find("built by Next"), nullptr);
    // An unregistered name gives no operation at all, so callers have to check the result before
    // using it.
    EXPECT_EQ(SceneManager::LoadSceneAsync("Unknown"), nullptr);
}

} // namespace
