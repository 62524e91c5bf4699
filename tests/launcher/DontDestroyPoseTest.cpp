// Objects kept under the persistent root keep their place in the world.
#include "engine/core/GameObject.h"
#include "launcher/GlobalManager.h"
#include "support/LauncherFixture.h"

#include <gtest/gtest.h>

using namespace ZorvaHybrid;

namespace {

class DontDestroyPoseTest : public LauncherFixture {};

// A child that just kept its local values would move: under this root, {1, 2, 3} would be doubled
// to {2, 4, 6}, turned by 45 degrees and shifted, ending near {3.6, 3.2, 8} with scale 2.
TEST_F(DontDestroyPoseTest, AddDontDestroyGoKeepsTheWorldPose) {
    auto* root = GlobalManager::Instance()->gameObject()->transform();
    root->SetLocalPosition({5, -1, 2});
    root->SetLocalRotation(engine::Quaternion::Euler(0, 0, 45));
    root->SetLocalScale({2, 2, 2});
    auto* go = engine::GameObject::Create("Network");
    go->transform()->SetLocalPosition({1, 2, 3});

    GlobalManager::Instance()->AddDontDestroyGo(go);
    EXPECT_EQ(GlobalManager::Instance()->FindDontDestroyGo("Network"), go);
    // The object had no parent when placed, so its local values were its world pose; the tolerance
    // absorbs rounding in the conversion.
    EXPECT_LT(engine::Vector3::Distance(go->transform()->position(), {1, 2, 3}), 1e-4f);
    EXPECT_LT(engine::Vector3::Distance(go->transform()->lossyScale(), {1, 1, 1}), 1e-4f);
}

} // namespace
