// Game code as it is written against the engine: hooks that destroy, throw, deactivate, create and move
// things while the engine is calling them. Each row is a small scene run on its own Player (whose shutdown
// ends it) and the exact hook log it must give; under AddressSanitizer a row also shows nothing freed is
// read.
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace engine;

namespace {

// Runs small scenes made of Probe behaviours, which write each hook to g_log and then do what the
// test chose for that hook. Add passes the tag and actions through globals, because Awake and
// OnEnable can run before AddComponent returns. RunTable gives each row its own Player and
// compares the log only after that Player has shut down, so the closing OnDisable and OnDestroy
// lines belong to the expected sequence. Logged errors are appended last, whatever moment they
// came at. Tests that look at a kept pointer or across two Players do the same work without the
// table.
std::vector<std::string> g_log;

void Say(const std::string& line) {
    g_log.push_back(line);
}

struct Probe;
using Action = std::function<void(Probe&)>;
using Actions = std::map<std::string, Action>;

// What the next Probe is made with: its hooks may run inside AddComponent, before it could be set up.
std::string g_nextTag;
// The next Probe's member initialisers move from both globals during construction, before a hook
// can run. A hook may therefore call Add itself and overwrite them without disturbing the Probe
// that is being added.
Actions g_nextActions;

// Logs each hook as "tag.Hook", then does what the row gave it for that hook.
struct Probe : Behaviour {
    std::string tag = std::move(g_nextTag);
    Actions actions = std::move(g_nextActions);

    void Run(const std::string& hook) {
        Say(tag + "." + hook);
        if (auto it = actions.find(hook); it != actions.end()) {
            // Runs a copy, because the action may destroy this Probe and with it the map that
            // holds the callable.
            Action a = it->second;
            a(*this);
        }
    }
    void Awake() override { Run("Awake"); }
    void OnEnable() override { Run("OnEnable"); }
    void Start() override { Run("Start"); }
    void Update() override { Run("Update"); }
    void LateUpdate() override { Run("LateUpdate"); }
    void OnDisable() override { Run("OnDisable"); }
    void OnDestroy() override { Run("OnDestroy"); }
};

// Gives null when a hook destroyed the component while AddComponent was still running; the rows
// that log "a none" depend on that. Both globals are set on each call, so nothing left by an
// earlier Probe is carried over.
Probe* Add(GameObject* go, const std::string& tag, Actions actions = {}) {
    g_nextTag = tag;
    g_nextActions = std::move(actions);
    return go->AddComponent<Probe>();
}

// The parent is set before the caller adds a component, so hooks that run inside a later Add
// already see the object in its place in the hierarchy.
GameObject* Make(const std::string& name, GameObject* parent = nullptr) {
    auto* go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent->transform());
    return go;
}

// The tag goes into the text, so the "logged:" line at the end of a row tells which Probe threw.
void Throw(Probe& p) {
    throw InvalidOperationException("thrown by " + p.tag);
}
// The immediate form runs the destroy hooks inside the calling hook, whereas Object::Destroy
// leaves them to the end of the frame.
void DestroyOwnObject(Probe& p) {
    Object::DestroyImmediate(p.gameObject());
}

// Logs once when it is started and once for each later frame it is resumed in. The tag is taken by
// value so that it lives in the coroutine's frame, beyond the call that started it.
Routine Loop(std::string tag) {
    for (;;) {
        Say(tag + ".routine");
        co_await NextFrame();
    }
}

// The scene runs while its Player is live, but the log must also list what the shutdown adds after
// the scene returns.
struct Row {
    const char* name;
    std::function<void(Player&)> scene;
    std::vector<std::string> log;
};

// Runs each row on a Player of its own; what the engine log got as errors ends the row's log.
void RunTable(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        g_log.clear();
        // Declared outside the Player's block, so that errors logged during the shutdown are
        // caught too.
        LogCapture capture;
        {
            // The end of this block shuts the Player down, which must happen before the errors are
            // appended and the log is compared.
            Player player(std::make_shared<ManualClock>());
            row.scene(player);
        }
        for (const LogEntry& e : capture.Entries())
            if (e.type == LogType::Exception || e.type == LogType::Error) Say("logged: " + e.text);
        EXPECT_EQ(g_log, row.log) << row.name;
    }
}

// In each row a hook destroys something that the engine code calling it is still working on. The
// expected logs show two rules: one destruction gives all its OnDisable calls before its first
// OnDestroy, and no hook is given twice because of a nested request.
TEST(LifecycleTest, AHookDestroyingWhatItsCallersUseFreesNothingInUse) {
    RunTable({
        {"Awake destroys its own component inside AddComponent, which then gives none",
         [](Player&) {
             auto* go = Make("go");
             // The component was never enabled, so it gets OnDestroy without an OnDisable, and
             // AddComponent returns null. The object itself is untouched, as b shows by being
             // added normally afterwards.
             Probe* p = Add(go, "a", {{"Awake", [](Probe& p) { Object::DestroyImmediate(&p); }}});
             Say(p ? "a returned" : "a none");
             Add(go, "b");
         },
         {"a.Awake", "a.OnDestroy", "a none", "b.Awake", "b.OnEnable", "b.OnDisable", "b.OnDestroy"}},
        {"Awake destroys its own object inside AddComponent",
         [](Player&) {
             auto* go = Make("go");
             Add(go, "s");
             // Destroying the object takes the sibling s along. Only s had been enabled, so only s
             // logs OnDisable; both then get OnDestroy, in the order they were added.
             Say(Add(go, "a", {{"Awake", DestroyOwnObject}}) ? "a returned" : "a none");
         },
         {"s.Awake", "s.OnEnable", "a.Awake", "s.OnDisable", "s.OnDestroy", "a.OnDestroy", "a none"}},
        {"OnEnable destroys its own object inside AddComponent",
         [](Player&) {
             // Here the component had already been enabled, so unlike in the Awake rows its
             // OnDisable comes before OnDestroy.
             Say(Add(Make("go"), "a", {{"OnEnable", DestroyOwnObject}}) ? "a returned" : "a none");
         },
         {"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnDestroy", "a none"}},
        {"OnDisable destroys its own object during SetActive(false), children and all",
         [](Player&) {
             auto* go = Make("go");
             // The destruction starts while SetActive(false) is still walking the tree. a gets no
             // second OnDisable, and b and the child's c each get their one before the first
             // OnDestroy.
             Add(go, "a", {{"OnDisable", DestroyOwnObject}});
             Add(go, "b");
             Add(Make("child", go), "c");
             go->SetActive(false);
             Say(GameObject::Find("child") ? "child found" : "child gone");
         },
         {"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "c.Awake", "c.OnEnable", "a.OnDisable",
          "b.OnDisable", "c.OnDisable", "a.OnDestroy", "b.OnDestroy", "c.OnDestroy", "child gone"}},
        {"a child's OnDestroy destroys its parent",
         [](Player&) {
             auto* parent = Make("parent");
             Add(parent, "p");
             auto* child = Make("child", parent);
             // By the time this runs, c has had both of its closing hooks, so destroying the
             // parent adds only p's lines.
             Add(child, "c", {{"OnDestroy", [](Probe& c) {
                                   Object::DestroyImmediate(c.transform()->parent()->gameObject());
                               }}});
             // A Ref reads as none once its object is destroyed, so it can be tested where the raw
             // pointer could no longer be used.
             Ref<GameObject> parentRef(parent);
             Object::DestroyImmediate(child);
             Say(parentRef ? "parent kept" : "parent gone");
         },
         {"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable", "c.OnDisable", "c.OnDestroy", "p.OnDisable",
          "p.OnDestroy", "parent gone"}},
        {"a component's OnDestroy destroys its own object",
         [](Player&) {
             auto* go = Make("go");
             // Only a is destroyed at first; its OnDestroy then asks for the whole object. a is
             // already past its hooks, so the second destruction logs s alone.
             auto* a = Add(go, "a", {{"OnDestroy", DestroyOwnObject}});
             Add(go, "s");
             Object::DestroyImmediate(a);
         },
         {"a.Awake", "a.OnEnable", "s.Awake", "s.OnEnable", "a.OnDisable", "a.OnDestroy", "s.OnDisable",
          "s.OnDestroy"}},
        {"OnDisable of a going child destroys its parent, a sibling and itself again",
         [](Player&) {
             auto* parent = Make("parent");
             Add(parent, "p");
             auto* child = Make("child", parent);
             // All three requests name things that are already being destroyed: c's own object,
             // its sibling d, and the parent where the destruction began. None starts a second
             // round, so p, c and d each log one OnDisable and one OnDestroy.
             Add(child, "c", {{"OnDisable", [](Probe& c) {
                                   Object::DestroyImmediate(c.gameObject());
                                   Object::DestroyImmediate(c.gameObject()->GetComponents<Probe>().back());
                                   Object::DestroyImmediate(c.transform()->parent()->gameObject());
                               }}});
             Add(child, "d");
             Object::DestroyImmediate(parent);
         },
         {"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable", "d.Awake", "d.OnEnable", "p.OnDisable",
          "c.OnDisable", "d.OnDisable", "p.OnDestroy", "c.OnDestroy", "d.OnDestroy"}},
        {"Update destroys its own object at once: the later behaviours still run their frame",
         [](Player& player) {
             // Both Starts come before the first Update. a then leaves in the middle of the Update
             // pass, so it has no LateUpdate, while b keeps its place and completes the frame.
             Add(Make("first"), "a", {{"Update", DestroyOwnObject}});
             Add(Make("second"), "b");
             player.Step();
         },
         {"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start", "b.Start", "a.Update", "a.OnDisable",
          "a.OnDestroy", "b.Update", "b.LateUpdate", "b.OnDisable", "b.OnDestroy"}},
        {"a frame hook (the render pipeline) reads what a hook it called destroyed, until the frame ends",
         [](Player& player) {
             auto* a = Add(Make("go"), "a", {{"LateUpdate", DestroyOwnObject}});
             // The weak pointers follow the memory, not the destroyed state: an object can already
             // read as destroyed while its storage is still held.
             std::weak_ptr<Object> held = a->weak_from_this();
             std::weak_ptr<Object> heldObject = a->gameObject()->weak_from_this();
             // LateUpdate has destroyed the object before frame hooks run. The hook checks the
             // weak pointers first, and only then reads the raw pointer, which is valid because
             // the memory is kept until the frame ends.
             player.AddFrameHook([a, held, heldObject] {
                 if (held.expired() || heldObject.expired()) return Say("freed inside the frame");
                 Say(a->IsDestroyed() && a->gameObject()->IsDestroyed() ? "whole" : "?");
             });
             player.Step();
             // Once Step has returned, both must be gone, so the engine's hold on destroyed things
             // lasts for the frame and no longer.
             Say(held.expired() && heldObject.expired() ? "freed after the frame" : "still held");
         },
         {"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy",
          "whole", "freed after the frame"}},
    });
}

// A caller that keeps a component by shared pointer past its object's destruction holds nothing dangling.
TEST(LifecycleTest, AComponentKeptPastItsObjectReadsItsObjectAsNone) {
    Player player(std::make_shared<ManualClock>());
    auto* go = Make("go");
    auto* p = Add(go, "a");
    // Shares ownership of the component alone. The object may be freed while this is held, so the
    // component has to answer null for its object and transform instead of following an old
    // pointer.
    auto kept = std::static_pointer_cast<Probe>(p->shared_from_this());
    Object::DestroyImmediate(go);
    EXPECT_TRUE(kept->IsDestroyed());
    EXPECT_EQ(kept->gameObject(), nullptr);
    EXPECT_EQ(kept->transform(), nullptr);
    EXPECT_FALSE(kept->isActiveAndEnabled());
}

// An exception is caught around the single call that raised it and logged, and the surrounding
// loop goes on. Each throw gives one "logged:" line, so those lines also count how often the hook
// ran: a throwing Update stepped twice gives two.
TEST(LifecycleTest, AnExceptionFromGameCodeCostsThatCallAlone) {
    RunTable({
        {"a throwing Update skips no other Update, routine, LateUpdate or end-of-frame destroy",
         [](Player& player) {
             auto* go = Make("go");
             Add(go, "a", {{"Update", Throw}});
             // Kept as a Ref, because b's Update runs again in the second frame, when the victim
             // is already destroyed and the Ref reads as none.
             Ref<GameObject> victim(Make("victim"));
             Add(go, "b",
                 {{"Start", [](Probe& b) { b.StartCoroutine(Loop("b")); }},
                  {"Update", [victim](Probe&) { Object::Destroy(victim.get()); }}});
             Add(victim.get(), "v");
             player.Step();
             player.Step();
         },
         {"a.Awake",
          "a.OnEnable",
          "b.Awake",
          "b.OnEnable",
          "v.Awake",
          "v.OnEnable",
          "a.Start",
          "b.Start",
          "b.routine",
          "v.Start",
          "a.Update",
          "b.Update",
          "v.Update",
          "a.LateUpdate",
          "b.LateUpdate",
          "v.LateUpdate",
          "v.OnDisable",
          "v.OnDestroy",
          "a.Update",
          "b.Update",
          "b.routine",
          "a.LateUpdate",
          "b.LateUpdate",
          "a.OnDisable",
          "b.OnDisable",
          "a.OnDestroy",
          "b.OnDestroy",
          "logged: InvalidOperationException: thrown by a",
          "logged: InvalidOperationException: thrown by a"}},
        {"a throwing OnEnable leaves the object's other components their hooks, and gets its OnDisable",
         [](Player&) {
             auto* go = Make("go");
             // Components added to an inactive object wait for their Awake, so a and b get their
             // first hooks together inside SetActive(true), where a's exception could cut b off.
             go->SetActive(false);
             Add(go, "a", {{"OnEnable", Throw}});
             Add(go, "b");
             go->SetActive(true);
             // a counts as enabled although its OnEnable threw, so it is given the matching
             // OnDisable here.
             go->SetActive(false);
         },
         {"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.OnDisable", "b.OnDisable", "a.OnDestroy",
          "b.OnDestroy", "logged: InvalidOperationException: thrown by a"}},
        {"a throwing Awake still enables; a throwing Start still updates",
         [](Player& player) {
             auto* go = Make("go");
             // The exception in Awake does not reach AddComponent's caller: the component is
             // returned, enabled and later updated as usual.
             Say(Add(go, "a", {{"Awake", Throw}, {"Start", Throw}}) ? "a returned" : "a none");
             player.Step();
         },
         {"a.Awake", "a.OnEnable", "a returned", "a.Start", "a.Update", "a.LateUpdate", "a.OnDisable",
          "a.OnDestroy", "logged: InvalidOperationException: thrown by a",
          "logged: InvalidOperationException: thrown by a"}},
        {"a throwing LateUpdate skips no later LateUpdate or frame hook",
         [](Player& player) {
             Add(Make("first"), "a", {{"LateUpdate", Throw}});
             Add(Make("second"), "b");
             player.AddFrameHook([] { Say("frame hook"); });
             player.Step();
         },
         {"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start", "b.Start", "a.Update", "b.Update",
          "a.LateUpdate", "b.LateUpdate", "frame hook", "a.OnDisable", "b.OnDisable", "a.OnDestroy",
          "b.OnDestroy", "logged: InvalidOperationException: thrown by a"}},
        {"a throwing frame hook skips neither the next hook nor the end-of-frame destroys",
         [](Player& player) {
             Ref<GameObject> go(Make("go"));
             Add(go.get(), "a");
             // The destroy is asked for before the throw, and must still be carried out at the end
             // of the frame. Its lines come after "second hook" because the destroys wait until
             // the frame hooks have run.
             player.AddFrameHook([go] {
                 Object::Destroy(go.get());
                 throw InvalidOperationException("thrown by a frame hook");
             });
             player.AddFrameHook([] { Say("second hook"); });
             player.Step();
             player.Step();
         },
         {"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate", "second hook", "a.OnDisable",
          "a.OnDestroy", "second hook", "logged: InvalidOperationException: thrown by a frame hook",
          "logged: InvalidOperationException: thrown by a frame hook"}},
        {"a wait whose test throws ends its routine alone",
         [](Player& player) {
             // Start launches two routines, and both run to their first wait. The throwing test
             // ends the first, so "never" is not logged and the error appears once, while the
             // second logs again in frames two and three.
             Add(Make("go"), "a", {{"Start", [](Probe& a) {
                                        a.StartCoroutine([]() -> Routine {
                                            Say("waiting");
                                            co_await WaitUntil([]() -> bool {
                                                throw InvalidOperationException("test threw");
                                            });
                                            Say("never");
                                        }());
                                        a.StartCoroutine(Loop("a"));
                                    }}});
             player.Step();
             player.Step();
             player.Step();
         },
         {"a.Awake", "a.OnEnable", "a.Start", "waiting", "a.routine", "a.Update", "a.LateUpdate", "a.Update",
          "a.routine", "a.LateUpdate", "a.Update", "a.routine", "a.LateUpdate", "a.OnDisable", "a.OnDestroy",
          "logged: InvalidOperationException: test threw"}},
        {"a throwing scene builder leaves what it built, and the load's listeners and callbacks run",
         [](Player& player) {
             // The object is made before the throw, and nothing is rolled back: "built" stays and
             // gets its frame, and "Next" still becomes the active scene.
             SceneManager::RegisterScene("Next", [] {
                 Add(Make("built"), "n");
                 throw InvalidOperationException("thrown by the builder");
             });
             // The throwing listener is registered ahead of the logging one, so "loaded Next"
             // shows that the calls go on past it. The two completion callbacks below are ordered
             // the same way.
             SceneManager::AddSceneLoadedListener(
                 [](const std::string&) { throw InvalidOperationException("thrown by a listener"); });
             SceneManager::AddSceneLoadedListener([](const std::string& name) { Say("loaded " + name); });
             auto op = SceneManager::LoadSceneAsync("Next");
             op->OnCompleted([] { throw InvalidOperationException("thrown by a callback"); });
             op->OnCompleted([] { Say("second callback"); });
             for (int i = 0; i < 4; ++i)
                 player.Step(); // activated in the fourth frame
             Say(SceneManager::GetActiveScene()->name() + " active");
         },
         {"n.Awake", "n.OnEnable", "loaded Next", "second callback", "n.Start", "n.Update", "n.LateUpdate",
          "Next active", "n.OnDisable", "n.OnDestroy",
          "logged: InvalidOperationException: thrown by the builder",
          "logged: InvalidOperationException: thrown by a listener",
          "logged: InvalidOperationException: thrown by a callback"}},
    });
}

// Whether OnEnable follows Awake depends on the state that Awake leaves behind, not on the state
// it was called in. Awake itself is given once and is not repeated by a later activation.
TEST(LifecycleTest, ActivationIsWhatItIsAfterAwake) {
    RunTable({
        {"Awake deactivates its object: no OnEnable until it is activated",
         [](Player&) {
             auto* go = Make("go");
             // The object is active, so Awake runs inside Add and switches it off before OnEnable
             // is due. The later SetActive(true) then gives OnEnable alone.
             Add(go, "a", {{"Awake", [](Probe& a) { a.gameObject()->SetActive(false); }}});
             Say("activate");
             go->SetActive(true);
         },
         {"a.Awake", "activate", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}},
        {"Awake deactivates its object: a later sibling waits for its Awake too",
         [](Player&) {
             auto* go = Make("go");
             go->SetActive(false);
             // The first activation stops after a's Awake, as the object is inactive again and b
             // has not been woken. The second gives a its pending OnEnable, and b both Awake and
             // OnEnable.
             Add(go, "a", {{"Awake", [](Probe& a) { a.gameObject()->SetActive(false); }}});
             Add(go, "b");
             go->SetActive(true);
             Say("activate");
             go->SetActive(true);
         },
         {"a.Awake", "activate", "a.OnEnable", "b.Awake", "b.OnEnable", "a.OnDisable", "b.OnDisable",
          "a.OnDestroy", "b.OnDestroy"}},
        {"Awake deactivates its object's parent",
         [](Player&) {
             auto* parent = Make("parent");
             parent->SetActive(false);
             // The child's own active flag stays on; switching off the parent is enough to hold
             // back OnEnable, and switching it on again gives the hook.
             Add(Make("child", parent), "c",
                 {{"Awake", [](Probe& c) { c.transform()->parent()->gameObject()->SetActive(false); }}});
             parent->SetActive(true);
             Say("activate");
             parent->SetActive(true);
         },
         {"c.Awake", "activate", "c.OnEnable", "c.OnDisable", "c.OnDestroy"}},
        {"Awake disables itself: no OnEnable until it is enabled",
         [](Player&) {
             // Here the component's own enabled flag holds the hook back while the object stays
             // active, and SetEnabled(true) delivers it.
             auto* a = Add(Make("go"), "a", {{"Awake", [](Probe& a) { a.SetEnabled(false); }}});
             Say("enable");
             a->SetEnabled(true);
         },
         {"a.Awake", "enable", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}},
        {"Awake destroys itself: no OnEnable ever, and its object goes on",
         [](Player&) {
             auto* go = Make("go");
             // Keeping the object inactive until both are added makes a's Awake run inside
             // SetActive(true), so a removes itself from the object while its components are being
             // woken.
             go->SetActive(false);
             Add(go, "a", {{"Awake", [](Probe& a) { Object::DestroyImmediate(&a); }}});
             Add(go, "b");
             go->SetActive(true);
             // Switching off and on again shows that a has left for good: only b answers, with one
             // OnDisable and one more OnEnable.
             go->SetActive(false);
             go->SetActive(true);
         },
         {"a.Awake", "a.OnDestroy", "b.Awake", "b.OnEnable", "b.OnDisable", "b.OnEnable", "b.OnDisable",
          "b.OnDestroy"}},
        {"OnEnable deactivates its object: OnDisable at once, OnEnable again on activation",
         [](Player&) {
             auto* go = Make("go");
             bool once = true;
             Add(go, "a", {{"OnEnable", [once](Probe& a) mutable {
                                if (std::exchange(once, false)) a.gameObject()->SetActive(false);
                            }}});
             Say("activate");
             go->SetActive(true);
         },
         {"a.Awake", "a.OnEnable", "a.OnDisable", "activate", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}},
    });
}

TEST(LifecycleTest, WhatAHookCreatesOrMovesGetsItsHooksOrIsRefused) {
    auto makeNew = [](Probe&) { Add(Make("new"), "n"); };
    RunTable({
        {"an object made in Awake lives on with all its hooks",
         [makeNew](Player& player) {
             // n gets Awake and OnEnable inside a's Awake, before a itself is enabled. In the
             // frame that follows, a still comes ahead of n in each phase.
             Add(Make("go"), "a", {{"Awake", makeNew}});
             player.Step();
             // Destroyed by hand before the shutdown, so n's closing lines come ahead of a's.
             Object::DestroyImmediate(GameObject::Find("new"));
         },
         {"a.Awake", "n.Awake", "n.OnEnable", "a.OnEnable", "a.Start", "n.Start", "a.Update", "n.Update",
          "a.LateUpdate", "n.LateUpdate", "n.OnDisable", "n.OnDestroy", "a.OnDisable", "a.OnDestroy"}},
        {"an object made in OnDisable and OnDestroy of a destroyed one lives on",
         [makeNew](Player& player) {
             auto* go = Make("go");
             // The action runs in both hooks and so makes two objects, one on either side of
             // a.OnDestroy in the log.
             Add(go, "a", {{"OnDisable", makeNew}, {"OnDestroy", makeNew}});
             Object::Destroy(go);
             // The first frame ends with the destruction, after its Starts and Updates are over.
             // The two new objects therefore get their Start in the second frame.
             player.Step();
             player.Step();
         },
         {"a.Awake",     "a.OnEnable",  "a.Start",     "a.Update",     "a.LateUpdate", "a.OnDisable",
          "n.Awake",     "n.OnEnable",  "a.OnDestroy", "n.Awake",      "n.OnEnable",   "n.Start",
          "n.Start",     "n.Update",    "n.Update",    "n.LateUpdate", "n.LateUpdate", "n.OnDisable",
          "n.OnDisable", "n.OnDestroy", "n.OnDestroy"}},
        {"an object made in OnDestroy during a scene load joins the new scene",
         [makeNew](Player& player) {
             // The old scene's objects are destroyed before the builder runs, so n is made between
             // the two scenes. It must be found in "Next" and not go down with the old scene.
             SceneManager::RegisterScene("Next", [] { Add(Make("built"), "b"); });
             Add(Make("old"), "o", {{"OnDestroy", makeNew}});
             SceneManager::LoadScene("Next");
             player.Step();
             auto* made = GameObject::Find("new");
             Say(made ? "new in " + made->scene()->name() : "no new");
         },
         {"o.Awake", "o.OnEnable", "o.OnDisable", "o.OnDestroy", "n.Awake", "n.OnEnable", "b.Awake",
          "b.OnEnable", "n.Start", "b.Start", "n.Update", "b.Update", "n.LateUpdate", "b.LateUpdate",
          "new in Next", "n.OnDisable", "b.OnDisable", "n.OnDestroy", "b.OnDestroy"}},
        {"objects made by hooks at shutdown get their hooks before they are freed",
         [](Player&) {
             // Each destruction leaves one new object: "go" makes "new", and "new" makes "newer".
             // The shutdown repeats until nothing is left, which takes three rounds here. No frame
             // is stepped, so there are no Start or Update lines.
             Add(Make("go"), "a",
                 {{"OnDestroy", [](Probe&) {
                       Add(Make("new"), "n", {{"OnDestroy", [](Probe&) { Add(Make("newer"), "m"); }}});
                   }}});
         },
         {"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnDestroy", "n.Awake", "n.OnEnable", "n.OnDisable",
          "n.OnDestroy", "m.Awake", "m.OnEnable", "m.OnDisable", "m.OnDestroy"}},
        {"a child made under a going parent is refused and lives on as a root",
         [](Player&) {
             auto* go = Make("go");
             // Destruction has begun once OnDisable runs, so the parent takes no more children.
             // SetParent logs an error and leaves the kid a root, which is why it is still found
             // after its intended parent is gone.
             Add(go, "p", {{"OnDisable", [](Probe& p) {
                                auto* kid = Make("kid");
                                Add(kid, "k");
                                kid->transform()->SetParent(p.transform());
                                Say(kid->transform()->parent() ? "kid under p" : "kid a root");
                            }}});
             Object::DestroyImmediate(go);
             Say(GameObject::Find("kid") ? "kid found" : "kid gone");
         },
         {"p.Awake", "p.OnEnable", "p.OnDisable", "k.Awake", "k.OnEnable", "kid a root", "p.OnDestroy",
          "kid found", "k.OnDisable", "k.OnDestroy",
          "logged: Cannot move 'kid' under 'go': an object that is being destroyed takes no new children and "
          "keeps its own."}},
        {"a going child cannot be moved off its going parent, to a live one or to the root",
         [](Player&) {
             auto* live = Make("live");
             auto* go = Make("go");
             // Both moves are refused with an error each, one naming the live object and one the
             // scene root. If either succeeded, the child would leave the tree that is being
             // destroyed, and "live" would count a child.
             Add(Make("child", go), "c", {{"OnDisable", [live](Probe& c) {
                                               c.transform()->SetParent(live->transform());
                                               c.transform()->SetParent(nullptr, true);
                                           }}});
             Object::DestroyImmediate(go);
             Say("live has " + std::to_string(live->transform()->childCount()));
             Say(GameObject::Find("child") ? "child found" : "child gone");
         },
         {"c.Awake", "c.OnEnable", "c.OnDisable", "c.OnDestroy", "live has 0", "child gone",
          "logged: Cannot move 'child' under 'live': an object that is being destroyed takes no new children "
          "and keeps its own.",
          "logged: Cannot move 'child' to the scene root: an object that is being destroyed takes no new "
          "children and keeps its own."}},
        {"a layer set on a going object in OnDisable is read in OnDestroy",
         [](Player&) {
             // The object keeps its data between the two closing hooks, so a late change such as
             // this one can still be read in OnDestroy.
             Add(Make("go"), "a",
                 {{"OnDisable", [](Probe& a) { a.gameObject()->SetLayer(5); }},
                  {"OnDestroy", [](Probe& a) { Say("layer " + std::to_string(a.gameObject()->layer())); }}});
         },
         {"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnDestroy", "layer 5"}},
    });
}

// Each row asks for the object's destruction twice, with the two delays (seconds; the frames are 1 s).
TEST(LifecycleTest, TheEarliestDestroyWins) {
    // Builds the scene function for one pair of delays. They are captured by value, because the
    // returned lambda runs after this call's parameters are gone.
    auto twice = [](double first, double second) {
        return [first, second](Player& player) {
            auto* go = Make("go");
            Add(go, "a");
            // Frame hooks run before the destroys that are due at the end of the frame, so a
            // destruction in frame N is logged just after "frame N ends".
            player.AddFrameHook(
                [] { Say("frame " + std::to_string(static_cast<int>(Time::time())) + " ends"); });
            Object::Destroy(go, first);
            Object::Destroy(go, second);
            // The steps are one second each, so a delay of 2 falls due at the end of the second
            // frame, and a delay of 5 is never reached.
            for (int i = 0; i < 3; ++i) player.Step(1);
        };
    };
    // The object goes at the end of the first frame, so later frames log only the hook's line and
    // the shutdown adds nothing.
    const std::vector<std::string> first = {"a.Awake",      "a.OnEnable",   "a.Start",     "a.Update",
                                            "a.LateUpdate", "frame 1 ends", "a.OnDisable", "a.OnDestroy",
                                            "frame 2 ends", "frame 3 ends"};
    // Shares the first six lines, up to "frame 1 ends", then lets the object live one more frame.
    // Start is not repeated in it.
    std::vector<std::string> second(first.begin(), first.begin() + 6);
    second.insert(second.end(), {"a.Update", "a.LateUpdate", "frame 2 ends", "a.OnDisable", "a.OnDestroy",
                                 "frame 3 ends"});
    RunTable({
        {"a delayed destroy, then one at the end of this frame", twice(5, 0), first},
        {"a destroy at the end of this frame, then a delayed one", twice(0, 5), first},
        {"a long delay, then a shorter one", twice(5, 2), second},
        {"a short delay, then a longer one", twice(2, 5), second},
    });
}

// Loads run in the order they were asked for: a synchronous load asked beside a pending asynchronous one
// waits for it, and one asked first does not.
TEST(LifecycleTest, SceneLoadsRunInTheOrderAsked) {
    // Returns a scene builder that logs the frame it runs in, which is what shows when a load took
    // place. The name is copied into the lambda because the engine calls it later.
    auto build = [](const std::string& name) {
        return [name] {
            Say(name + " built in frame " + std::to_string(Time::frameCount()));
            Add(Make(name), name);
        };
    };
    auto scenes = [build] {
        SceneManager::RegisterScene("A", build("A"));
        SceneManager::RegisterScene("B", build("B"));
    };
    RunTable({
        {"an additive asynchronous load, then a synchronous one",
         [scenes](Player& player) {
             scenes();
             // Activated in the fourth frame, as an asynchronous load is when nothing is ahead of
             // it. The synchronous load of B has to wait for that.
             SceneManager::LoadSceneAsync("A", LoadSceneMode::Additive);
             // Runs in frame 5. It is not additive, so A is destroyed after its single frame and
             // before B's builder starts.
             SceneManager::LoadScene("B");
             for (int i = 0; i < 5; ++i) player.Step();
         },
         {"A built in frame 4", "A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.LateUpdate", "A.OnDisable",
          "A.OnDestroy", "B built in frame 5", "B.Awake", "B.OnEnable", "B.Start", "B.Update", "B.LateUpdate",
          "B.OnDisable", "B.OnDestroy"}},
        {"a synchronous load, then an additive asynchronous one",
         [scenes](Player& player) {
             scenes();
             // Nothing is ahead of it, so B is built in the first frame.
             SceneManager::LoadScene("B");
             // A waits for B and is activated in frame 5, one frame later than in the row above. B
             // has run four frames alone by then and, as the load is additive, stays and updates
             // ahead of A.
             SceneManager::LoadSceneAsync("A", LoadSceneMode::Additive);
             for (int i = 0; i < 5; ++i) player.Step();
         },
         {"B built in frame 1", "B.Awake", "B.OnEnable", "B.Start", "B.Update", "B.LateUpdate", "B.Update",
          "B.LateUpdate", "B.Update", "B.LateUpdate", "B.Update", "B.LateUpdate", "A built in frame 5",
          "A.Awake", "A.OnEnable", "A.Start", "B.Update", "A.Update", "B.LateUpdate", "A.LateUpdate",
          "B.OnDisable", "A.OnDisable", "B.OnDestroy", "A.OnDestroy"}},
    });
}

// Hooks that make a new object in every OnDestroy would keep the shutdown going for ever: it ends after 8
// rounds all the same, and what the cut takes still gets its OnDisable, so that what it registered in
// OnEnable does not outlive it into the next Player.
std::vector<Behaviour*> g_registered; // as a render feature's static registry would keep them
// Counts Spawner's OnDestroy calls. One Spawner is destroyed per round, so it equals the number of
// rounds in which destroy hooks ran.
int g_destroys = 0;
// Registers its raw pointer while enabled and takes it out in OnDisable. A Spawner freed without
// OnDisable would leave a dangling entry in g_registered.
struct Spawner : Behaviour {
    void OnEnable() override { g_registered.push_back(this); }
    void OnDisable() override { std::erase(g_registered, this); }
    void OnDestroy() override {
        ++g_destroys;
        // Made inside the destroy hook, so each round of the shutdown leaves one new Spawner for
        // the next.
        GameObject::Create("again")->AddComponent<Spawner>();
    }
};
// Reads every registered behaviour each frame.
struct RegistryReader : Behaviour {
    void Update() override {
        // Logs a line for anything still registered, so a silent frame means that nothing was left
        // over from the Player before.
        for (Behaviour* b : g_registered) Say(b->enabled() ? "registered enabled" : "registered disabled");
    }
};

// The first Spawner goes in round 1, and the eighth OnDestroy makes a ninth Spawner. That one is
// cut: it gets OnDisable but no OnDestroy, so the count stays at 8, the warning speaks of 1, and
// the registry ends empty.
TEST(LifecycleTest, ShutdownEndsAfterEightRoundsAndTheCutDisablesWhatItFrees) {
    LogCapture capture;
    {
        Player player(std::make_shared<ManualClock>());
        GameObject::Create("first")->AddComponent<Spawner>();
        player.Step();
    }
    EXPECT_EQ(g_destroys, 8);
    // An assertion that stops the test, because the reader below would follow any pointer still in
    // the registry.
    ASSERT_TRUE(g_registered.empty());
    EXPECT_TRUE(capture.Contains("Objects are still being made while the player shuts down: 1 destroyed "
                                 "without their destroy hooks."));

    g_log.clear();
    {
        // A second Player in the same process, as the registry is static and would carry an entry
        // over from the first one.
        Player player(std::make_shared<ManualClock>());
        GameObject::Create("reader")->AddComponent<RegistryReader>();
        player.Step();
    }
    // The streamed front() is evaluated only if the expectation fails, which is when the log has a
    // first line to show.
    EXPECT_TRUE(g_log.empty()) << g_log.front();
    g_registered.clear();
}

} // namespace
