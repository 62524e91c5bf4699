#include "engine/ui/Layers.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Puts its object and the object's child back on layer 2 as it goes (as a focus effect restores what it
// changed), and reads both layers back in OnDestroy.
struct Restorer : Behaviour {
    std::vector<int>* seen = nullptr;
    GameObject* child() const { return transform()->GetChild(0)->gameObject(); }
    void OnDisable() override {
        Layers::Set(gameObject(), 2);
        Layers::Set(child(), 2);
    }
    void OnDestroy() override { *seen = {Layers::Get(gameObject()), Layers::Get(child())}; }
};

TEST(LayersTest, LayersAreSetAndReadOnAnObjectThatIsGoing) {
    Player player(std::make_shared<ManualClock>());
    auto* go = GameObject::Create("target");
    auto* child = GameObject::Create("child"); // never given a layer before its teardown
    child->transform()->SetParent(go->transform());
    Layers::Set(go, 8);
    std::vector<int> seen;
    go->AddComponent<Restorer>()->seen = &seen;
    EXPECT_EQ(Layers::Get(go), 8);
    EXPECT_EQ(Layers::Get(child), 0);
    EXPECT_EQ(Layers::Get(nullptr), 0);
    Object::DestroyImmediate(go);
    EXPECT_EQ(seen, (std::vector<int>{2, 2}));
}

} // namespace
