// Every slot of the engine that keeps a callable of game code and calls it: a callable that replaces or
// removes itself while it runs still has its captures until it returns.
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/SceneManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Takes a set of callable slots in turn, each row on a fresh Player with one host object. A row's
// install hands a callable that owns a heap string to the slot, and its call makes the engine
// invoke it. While running, the callable replaces, removes or crowds its own slot and only then
// reads the string. The weak g_watch tells whether the string is still alive, and g_read records
// the result. The test must give up its own reference before the call, or the string would survive
// whatever the slot did.
struct Host : Behaviour {};

// What the callable captures: the slot is its only owner once it is installed.
std::shared_ptr<std::string> NewCapture() {
    return std::make_shared<std::string>("the capture, on the heap");
}
std::weak_ptr<std::string> g_watch;
// Cleared for each row and compared as a whole, so a callable that never ran or ran twice fails as
// well.
std::vector<std::string> g_read;

// Read after the callable has replaced or removed itself (the watch reads the capture without touching it).
void ReadCapture(const std::shared_ptr<std::string>& capture) {
    // The watch is asked first, since reading the capture of a freed callable would itself touch
    // freed memory.
    g_read.push_back(g_watch.expired() ? "freed" : *capture);
}

struct Row {
    const char* name;
    // Installs a callable that owns NewCapture(), replaces or removes itself, then calls ReadCapture.
    std::function<void(Player&, Host&, std::shared_ptr<std::string>)> install;
    // Makes the slot call it.
    std::function<void(Player&, Host&)> call;
};

TEST(CallbackSlotTest, ACallableThatReplacesOrRemovesItselfKeepsItsCaptures) {
    const std::vector<Row> rows = {
        {"a message handler replaces itself",
         [](Player&, Host& host, auto capture) {
             // The parameter's reference ends with install, which leaves the handler's copy as the
             // owner.
             host.RegisterMessage("Hit", [&host, capture](const std::string&) {
                 host.RegisterMessage("Hit", [](const std::string&) {});
                 ReadCapture(capture);
             });
         },
         [](Player&, Host& host) { host.gameObject()->SendMessage("Hit"); }},
        {"a message handler removes itself",
         [](Player&, Host& host, auto capture) {
             host.RegisterMessage("Hit", [&host, capture](const std::string&) {
                 host.RegisterMessage("Hit", nullptr);
                 ReadCapture(capture);
             });
         },
         [](Player&, Host& host) { host.gameObject()->SendMessage("Hit"); }},
        {"a scene builder registers its scene again",
         [](Player&, Host&, auto capture) {
             SceneManager::RegisterScene("Next", [capture] {
                 SceneManager::RegisterScene("Next", [] {});
                 ReadCapture(capture);
             });
         },
         [](Player& player, Host&) {
             SceneManager::LoadScene("Next");
             player.Step();
         }},
        {"a scene builder unregisters its scene",
         [](Player&, Host&, auto capture) {
             SceneManager::RegisterScene("Next", [capture] {
                 SceneManager::UnregisterScene("Next");
                 ReadCapture(capture);
             });
         },
         [](Player& player, Host&) {
             SceneManager::LoadScene("Next");
             player.Step();
         }},
        {"a scene-loaded listener removes itself",
         [](Player&, Host&, auto capture) {
             // The id exists only after the listener is added, so the lambda shares a heap int
             // that is filled in afterwards and read when it runs.
             auto id = std::make_shared<int>();
             *id = SceneManager::AddSceneLoadedListener([id, capture](const std::string&) {
                 SceneManager::RemoveSceneLoadedListener(*id);
                 ReadCapture(capture);
             });
         },
         [](Player& player, Host&) {
             SceneManager::RegisterScene("Next", [] {});
             SceneManager::LoadScene("Next");
             player.Step();
         }},
        {"an operation's completion callback adds another to its operation",
         [](Player&, Host&, auto capture) {
             auto op = SceneManager::UnloadUnusedAssets();
             op->OnCompleted([op, capture] {
                 op->OnCompleted([] {});
                 ReadCapture(capture);
             });
         },
         [](Player& player, Host&) { player.Step(); }},
        {"a frame hook adds frame hooks",
         [](Player& player, Host&, auto capture) {
             player.AddFrameHook([&player, capture] {
                 // Several additions in a row make a growing array reallocate, which would move a
                 // hook that was called in place.
                 for (int i = 0; i < 8; ++i)
                     player.AddFrameHook([] {});
                 ReadCapture(capture);
             });
         },
         [](Player& player, Host&) { player.Step(); }},
        {"a wait's test stops its routine and starts others beside it",
         [](Player&, Host& host, auto capture) {
             // Host and string go in as parameters, because a coroutine keeps those in its frame,
             // while captures would die with the temporary lambda.
             host.StartCoroutine([](Host& host, std::shared_ptr<std::string> capture) -> Routine {
                 // Moving the string into the test leaves the frame's parameter empty, so the test
                 // alone owns it.
                 co_await WaitUntil([&host, capture = std::move(capture)] {
                     host.StopAllCoroutines();
                     for (int i = 0; i < 8; ++i)
                         host.StartCoroutine([]() -> Routine { co_await NextFrame(); }());
                     ReadCapture(capture);
                     return false;
                 });
             }(host, capture));
         },
         [](Player& player, Host&) { player.Step(); }},
    };
    for (const Row& row : rows) {
        g_read.clear();
        {
            Player player(std::make_shared<ManualClock>());
            auto* host = GameObject::Create("host")->AddComponent<Host>();
            auto capture = NewCapture();
            g_watch = capture;
            // Moved, so that no reference stays behind in this scope.
            row.install(player, *host, std::move(capture));
            // Proves that the slot kept the callable; otherwise the later read would say nothing
            // about it.
            ASSERT_FALSE(g_watch.expired()) << row.name;
            row.call(player, *host);
        }
        EXPECT_EQ(g_read, std::vector<std::string>{"the capture, on the heap"}) << row.name;
    }
}

} // namespace
