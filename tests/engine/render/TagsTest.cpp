#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/render/Tags.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace engine;
using namespace engine::render;

namespace {

class TagsTest : public ::testing::Test {
protected:
    void SetUp() override { Tags::AddTag("Enemy"); }
    void TearDown() override { Tags::ResetForTests(); }

public:
    Player player{std::make_shared<ManualClock>()};
};

// Tagged objects come and go by the thousand; the ones alive keep their tags and the others are found no more.
TEST_F(TagsTest, DestroyedObjectsLeaveNoTagBehind) {
    struct Row {
        const char* name;
        std::function<void(TagsTest&, GameObject*)> destroy;
    };
    const std::vector<Row> rows = {
        {"at once", [](TagsTest&, GameObject* go) { Object::DestroyImmediate(go); }},
        {"at the end of the frame",
         [](TagsTest& t, GameObject* go) {
             Object::Destroy(go);
             t.player.Step();
         }},
        {"with its parent",
         [](TagsTest&, GameObject* go) {
             GameObject* parent = GameObject::Create("parent");
             go->transform()->SetParent(parent->transform());
             Object::DestroyImmediate(parent);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<GameObject*> alive;
        for (int i = 0; i < 100; ++i) {
            alive.push_back(GameObject::Create("kept"));
            Tags::SetTag(alive.back(), "Player");
        }
        for (int i = 0; i < 10000; ++i) {
            GameObject* go = GameObject::Create("enemy");
            Tags::SetTag(go, "Enemy");
            row.destroy(*this, go);
        }
        EXPECT_EQ(Tags::FindGameObjectsWithTag("Player"), alive);
        EXPECT_TRUE(Tags::FindGameObjectsWithTag("Enemy").empty());
        for (GameObject* go : alive) {
            EXPECT_EQ(Tags::GetTag(go), "Player");
            Object::DestroyImmediate(go);
        }
    }
}

} // namespace
