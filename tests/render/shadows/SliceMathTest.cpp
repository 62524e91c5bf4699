/*
 * Checks how world boxes of tagged casters become per-object shadow slices: light view and
 * projection, receiver volume, atlas place and the packed per-slice arrays. A test sets the light
 * and the casters, runs the manager's four per-frame steps through Update, then reads results by
 * list index or from the arrays. The setting is shared with the manager, so a test may change it
 * between frames. The manager is built on first use, and resetting it starts an empty slice list.
 * A slice's list index is distinct from its atlas place, since culled and invalid slices keep the
 * first but lose the second.
 */
#include "ShadowScene.h"

#include "engine/core/Errors.h"
#include "engine/render/Camera.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "render/shadows/PerObjectShadowSliceManager.h"
#include "render/shadows/PerObjectShadowSliceUtils.h"

#include <gtest/gtest.h>

#include <array>

using namespace engine;
using namespace engine::render;
using shadow_test::kTag;

namespace {

// Compares each component on its own with an absolute tolerance, so results built from rotations
// of boxes away from the origin may need a wider eps than the default.
void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// x changes slowest and z fastest, so index 0 is the minimum corner and index 7 the maximum.
std::array<Vector3, 8> Corners(const Bounds& b) {
    const Vector3 lo = b.min(), hi = b.max();
    return {Vector3{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z},
            {hi.x, lo.y, lo.z},        {hi.x, lo.y, hi.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}};
}

// Adds a camera, a setting and a lazily built manager to the scene. Casters and tags live in the
// scene and not in the manager, so a test that resets the manager must also untag or destroy its
// old casters, or they are registered again.
class SliceMathTest : public shadow_test::ShadowScene {
protected:
    void SetUp() override {
        // The base set-up adds the tag names that the casters are given later.
        ShadowScene::SetUp();
        setting = std::make_shared<PerObjectShadowSetting>();
        camera = GameObject::Create("camera")->AddComponent<Camera>();
        camera->SetPosition({0, 0, -10}); // looking along +z at the origin
    }
    // Builds the manager on the first call, and again after a reset, from whatever the setting
    // holds.
    PerObjectShadowSliceManager& Manager() {
        if (!manager) manager = std::make_unique<PerObjectShadowSliceManager>(setting);
        return *manager;
    }
    // Registration, atlas size and the per-frame update, as the prepare pass runs them.
    void Update() {
        // Registration comes before the last two steps so that a new caster has its slice in the
        // same frame. The atlas is sized before the slices are placed because their UV rectangles
        // are fractions of its size.
        Manager().UpdateGameObjects();
        Manager().RegisterGameObjectsByTag(kTag, false);
        Manager().SetupAtlasProperty();
        Manager().SetupRenderingData(camera);
    }
    // The index is the registration order, not the place in the atlas row. The result refers to
    // the manager's own data, which the next update may overwrite; copy it to compare two frames.
    const SliceDataPerFrame& Slice(int i) { return Manager().SliceDataList()[i].sliceDataPerFrame; }
    // Unrelated tagged casters, one slice each.
    GameObject* Caster(const std::string& name, const Bounds& bounds) {
        // Hides the base helper of the same name. Each caster gets a parent of its own, which also
        // gives a test a handle for clearing the scene after the caster itself is destroyed.
        return ShadowScene::Caster(name, bounds, Object("parent of " + name, nullptr, ""));
    }

    std::shared_ptr<PerObjectShadowSetting> setting;
    std::unique_ptr<PerObjectShadowSliceManager> manager;
    // Points at a component held by its game object; the fixture does not own it.
    Camera* camera = nullptr;
};

TEST_F(SliceMathTest, AUnitCubeUnderTheIdentityLightGivesTheKnownLightViewAndAtlasMatrix) {
    setting->eulerAngles = {0, 0, 0};
    setting->padding = 0;
    Caster("cube", UnitBoxAt({}));
    // The same numbers are expected under both depth conventions, so the matrices stored in the
    // slice must not depend on the switch.
    for (bool reversedDepth : {false, true}) {
        SCOPED_TRACE(reversedDepth);
        SystemInfo::SetUsesReversedZBuffer(reversedDepth);
        Update();
        const SliceDataPerFrame& d = Slice(0);
        EXPECT_EQ(d.boundsWS, UnitBoxAt({}));
        EXPECT_TRUE(d.shadowViewToWorldMatrixForBounds.isIdentity());
        EXPECT_EQ(d.boundsShadowViewSpace.center, Vector3(0, 0, 0));
        EXPECT_EQ(d.boundsShadowViewSpace.extents, Vector3(0.5f, 0.5f, 0.5f));
        // The box centre moved back by its depth extent along the light: 0 - 0.5 = -0.5. The view
        // matrix then shifts by +0.5 to put that face at depth 0.
        EXPECT_EQ(d.nearPlaneCenterWS, Vector3(0, 0, -0.5f));
        EXPECT_EQ(d.shadowViewMatrix, Matrix4x4::Translate({0, 0, 0.5f}));

        Matrix4x4 proj = Matrix4x4::identity();
        // The scale is one over the extent, 1 / 0.5 = 2, so x and y from -0.5 to 0.5 fill the clip
        // range -1 to 1.
        proj(0, 0) = proj(1, 1) = proj(2, 2) = 2;
        proj(2, 3) = -1; // view depth 0 maps to -1, depth 1 to 1
        EXPECT_EQ(d.shadowProjMatrix, proj);
        EXPECT_EQ(PerObjectShadowSliceUtils::GetShadowViewToClipMatrix({0.5f, 0.5f, 0.5f}), proj);

        // The receiver volume: the casters' width and height, from the near face to 3 beyond the far face.
        ExpectNear(d.frustumLocalToWorldMatrix.MultiplyPoint3x4({-0.5f, -0.5f, 0}), {-0.5f, -0.5f, -0.5f});
        // The far face lies at 0.5 and the extension adds 3, which gives 3.5. Local z runs from 0
        // to 1 over the whole length of 4.
        ExpectNear(d.frustumLocalToWorldMatrix.MultiplyPoint3x4({0.5f, 0.5f, 1}), {0.5f, 0.5f, 3.5f});

        EXPECT_FALSE(d.disabled);
        EXPECT_EQ(d.sliceResolution, Vector2Int(512, 512));
        EXPECT_EQ(d.sliceOffset, Vector2Int(0, 0));
        EXPECT_EQ(d.sliceUVOffsetExtend, Vector4(0, 0, 1, 1));
        EXPECT_EQ(Manager().ShadowMapAtlasResolution(), Vector2Int(512, 512));
        EXPECT_EQ(Manager().TexelSize().x, 1.0f / 512);

        // Texture coordinates across the slice; depth 1 at the near face and 0 at the far face either way.
        const Matrix4x4& uv = d.worldToAtlasUVMatrix;
        // The near face has clip depth -1 and the far face 1, so the stored depth is 0.5 - clip /
        // 2, giving 1 and 0.
        ExpectNear(uv.MultiplyPoint3x4({0, 0, -0.5f}), {0.5f, 0.5f, 1});
        ExpectNear(uv.MultiplyPoint3x4({0, 0, 0.5f}), {0.5f, 0.5f, 0});
        ExpectNear(uv.MultiplyPoint3x4({-0.5f, -0.5f, 0}), {0, 0, 0.5f});
        ExpectNear(uv.MultiplyPoint3x4({0.5f, 0.5f, 0}), {1, 1, 0.5f});
    }
}

// Checks properties that hold for whatever rotation is set, without fixed results. They bound the
// corners but do not show how tight the fit is; the next test pins the exact extents.
TEST_F(SliceMathTest, AnyLightRotationFitsTheLightViewAroundEveryCorner) {
    setting->eulerAngles = {37, -71, 13};
    const Bounds box({3, -2, 5}, {1, 2, 3});
    Caster("box", box);
    Update();
    const SliceDataPerFrame& d = Slice(0);
    // The space used for the bounds has its origin at the box centre, so the centre comes out as
    // zero although the box sits at (3, -2, 5).
    ExpectNear(d.boundsShadowViewSpace.center, {0, 0, 0}, 1e-4f);

    const Quaternion light = setting->LightRotation();
    // The light's forward direction becomes +z in the view, so depth grows away from the light,
    // starting at zero on the near plane.
    ExpectNear(d.shadowViewMatrix.MultiplyVector(light * Vector3::forward()), {0, 0, 1});
    ExpectNear(d.shadowViewMatrix.MultiplyPoint3x4(d.nearPlaneCenterWS), {0, 0, 0}, 1e-4f);
    const Matrix4x4 boundsView = d.shadowViewToWorldMatrixForBounds.inverse();
    const Vector3 e = d.boundsShadowViewSpace.extents;
    constexpr float eps = 1e-4f;
    for (const Vector3& corner : Corners(box)) {
        const Vector3 p = boundsView.MultiplyPoint3x4(corner);
        EXPECT_LE(std::fabs(p.x), e.x + eps);
        EXPECT_LE(std::fabs(p.y), e.y + eps);
        EXPECT_LE(std::fabs(p.z), e.z + eps);
        const Vector3 view = d.shadowViewMatrix.MultiplyPoint3x4(corner);
        EXPECT_GE(view.z, -eps);
        // The view starts at the near face and not at the centre, so depth spans the full 2 * e.z.
        EXPECT_LE(view.z, 2 * e.z + eps);
        const Vector3 uv = d.worldToAtlasUVMatrix.MultiplyPoint3x4(corner);
        for (float c : {uv.x, uv.y, uv.z}) {
            EXPECT_GE(c, -eps);
            EXPECT_LE(c, 1 + eps);
        }
    }
}

// The expected values come from rotated_slice_expected.py beside this file, which works them out from the
// definitions alone; they are its output.
TEST_F(SliceMathTest, ARotatedLightWithPaddingAndExtensionGivesTheWorkedOutSlice) {
    setting->eulerAngles = {37, -71, 13};
    setting->padding = 0.05f;
    setting->frustumExtend = 2;
    Caster("box", Bounds({3, -2, 5}, {1, 2, 3}));
    for (bool reversedDepth : {false, true}) {
        SCOPED_TRACE(reversedDepth);
        SystemInfo::SetUsesReversedZBuffer(reversedDepth);
        Update();
        const SliceDataPerFrame& d = Slice(0);
        ExpectNear(d.boundsShadowViewSpace.extents, {1.722304f, 1.124685f, 1.369393f});
        ExpectNear(d.nearPlaneCenterWS, {4.034062f, -1.175879f, 4.643944f});
        // Padding widens only the width and height: 1 / (1.722304 + 0.05) = 0.564237. The depth
        // scale stays 1 / 1.369393 = 0.730251.
        EXPECT_NEAR(d.shadowProjMatrix(0, 0), 0.564237f, 1e-5f);
        EXPECT_NEAR(d.shadowProjMatrix(1, 1), 0.851292f, 1e-5f);
        EXPECT_NEAR(d.shadowProjMatrix(2, 2), 0.730251f, 1e-5f);
        EXPECT_NEAR(d.shadowProjMatrix(2, 3), -1.0f, 1e-5f);
        // The receiver volume uses the unpadded width and height, 2 * 1.722304 by 2 * 1.124685,
        // and a length of 2 * 1.369393 + 2 = 4.738786.
        ExpectNear(d.frustumLocalToWorldMatrix.MultiplyPoint3x4({-0.5f, -0.5f, 0}), {4.414109f, -2.360489f, 3.005802f});
        ExpectNear(d.frustumLocalToWorldMatrix.MultiplyPoint3x4({0.5f, 0.5f, 1}), {0.075642f, -2.843141f, 7.514219f});
        EXPECT_FALSE(d.disabled);
        ExpectNear(d.worldToAtlasUVMatrix.MultiplyPoint3x4({3, -2, 5}), {0.5f, 0.5f, 0.5f});
        // This is a corner of the box at the full x extent. Padding keeps it off the slice's edge:
        // 1.722304 / 1.772304 = 0.971788 in clip space, and 0.5 + 0.971788 / 2 = 0.985894.
        ExpectNear(d.worldToAtlasUVMatrix.MultiplyPoint3x4({3.5f, -1, 6.5f}), {0.985894f, 0.683730f, 0.715191f});
    }
}

TEST_F(SliceMathTest, DrawnSlicesSitInOneRowInListOrder) {
    struct Case {
        bool overrideTo2048;
        int slices;
        float rectWidth;
    };
    // A slice stays 512 wide in both cases, so its share of the atlas is 512 / 512 = 1 or 512 /
    // 2048 = 0.25. The override is process-wide and lasts until TearDown, so the case without it
    // has to come first.
    for (const Case& c : {Case{false, 2, 1}, Case{true, 4, 0.25f}}) {
        SCOPED_TRACE(c.slices);
        manager.reset();
        if (c.overrideTo2048) PerObjectShadowManager::SetPerObjectShadowResolution(SliceResolution::_2048);
        std::vector<GameObject*> casters;
        for (int i = 0; i < c.slices; ++i)
            casters.push_back(
                Caster("c" + std::to_string(c.slices) + std::to_string(i), UnitBoxAt({2.0f * i, 0, 0})));
        Update();
        ASSERT_EQ(Manager().ValidSliceCount(), c.slices);
        for (int i = 0; i < c.slices; ++i) {
            EXPECT_EQ(Slice(i).sliceOffset, Vector2Int(512 * i, 0));
            // With the defaults, the second slice lies beyond the right edge of the 512-wide atlas.
            EXPECT_EQ(Slice(i).sliceUVOffsetExtend, Vector4(c.rectWidth * i, 0, c.rectWidth, c.rectWidth));
        }
        // The casters stay in the scene; without their tag the next case's new manager does not
        // register them.
        for (GameObject* go : casters)
            Tags::SetTag(go, "Untagged");
    }
}

TEST_F(SliceMathTest, CulledSlicesLeaveTheRowAndTheArrays) {
    // The camera stands at z = -10 and looks along +z, so a box at z = -100 is behind it. It is
    // created first to hold list index 0 while taking no place in the row.
    auto* behind = Caster("behind", UnitBoxAt({0, 0, -100}));
    Caster("seen", UnitBoxAt({0, 0, 5}));
    setting->eulerAngles = {0, 0, 0};
    Update();
    EXPECT_TRUE(Slice(0).disabled);
    EXPECT_FALSE(Slice(1).disabled);
    EXPECT_EQ(Manager().ValidSliceCount(), 1);
    EXPECT_EQ(Slice(1).sliceOffset, Vector2Int(0, 0));
    const auto& uv = Manager().WorldToShadowMapAtlasUVMatrixArray();
    // The arrays hold drawn slices only, so entry 0 here belongs to list index 1.
    ASSERT_EQ(uv.size(), 1u);
    EXPECT_EQ(uv[0], Slice(1).worldToAtlasUVMatrix);
    EXPECT_EQ(Manager().FrustumLocalToWorldMatrixArray(),
              std::vector<Matrix4x4>{Slice(1).frustumLocalToWorldMatrix});
    EXPECT_EQ(Manager().SliceUVOffsetExtendArray(), std::vector<Vector4>{Vector4(0, 0, 1, 1)});

    // Brought into view, the first slice takes the first place and pushes the other along.
    RendererOf(behind)->SetBounds(UnitBoxAt({3, 0, 5}));
    Update();
    EXPECT_EQ(Slice(0).sliceOffset, Vector2Int(0, 0));
    EXPECT_EQ(Slice(1).sliceOffset, Vector2Int(512, 0));
    const auto& both = Manager().WorldToShadowMapAtlasUVMatrixArray();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], Slice(0).worldToAtlasUVMatrix);
    EXPECT_EQ(both[1], Slice(1).worldToAtlasUVMatrix);

    // The arrays are the manager's own, reused while the count stays.
    const Matrix4x4* storage = both.data();
    Update();
    EXPECT_EQ(Manager().WorldToShadowMapAtlasUVMatrixArray().data(), storage);

    // Without culling, a slice behind the camera is drawn (its mark stays as the last culling left it).
    setting->frustumCulling = false;
    RendererOf(behind)->SetBounds(UnitBoxAt({0, 0, -100}));
    // Only the last step runs again, as neither the set of casters nor the atlas size has to
    // change; the setting is read afresh.
    Manager().SetupRenderingData(camera);
    EXPECT_EQ(Manager().ValidSliceCount(), 2);
}

// Each row lists the slices in list order: v drawn; c culled (moved behind the camera), n culled from the
// start (never given a resolution); i invalid (its object switched off), d invalid (its object destroyed).
// All but n were drawn in the frame before. Only the drawn slices take a place in the atlas row, in list
// order and without gaps, and fill the per-slice arrays in that order.
TEST_F(SliceMathTest, OnlyValidUnculledSlicesArePackedWithoutGaps) {
    for (const std::string row : {"vcv", "cvv", "viv", "vnv", "ivcv", "dvcvi", "vvdcv", "ccic"}) {
        SCOPED_TRACE(row);
        manager.reset();
        // Leaves room for the longest row, which has five casters.
        setting->maxRenderObjects = 6;
        setting->eulerAngles = {0, 0, 0};
        const auto at = [](size_t i, bool behind) {
            return UnitBoxAt({3.0f * static_cast<float>(i), 0, behind ? -100.0f : 0});
        };
        std::vector<GameObject*> casters, parents;
        for (size_t i = 0; i < row.size(); ++i) {
            casters.push_back(Caster(row + std::to_string(i), at(i, row[i] == 'n')));
            // The parents are kept because a 'd' row destroys the caster itself, and its parent
            // could not be reached from it afterwards.
            parents.push_back(casters.back()->transform()->parent()->gameObject());
        }
        // The first frame gives all but the 'n' casters a drawn slice, so the second frame must
        // drop places that were already assigned.
        Update();
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i] == 'c') RendererOf(casters[i])->SetBounds(at(i, true));
            if (row[i] == 'i') casters[i]->SetActive(false);
            if (row[i] == 'd') Object::DestroyImmediate(casters[i]);
        }
        Update();
        std::vector<Vector4> uvRects;
        std::vector<Matrix4x4> toUV;
        int drawn = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            // Also shows that an invalid slice keeps its list position: in "dvcvi" the destroyed
            // caster still holds index 0 and the first drawn one is at index 1.
            EXPECT_EQ(Manager().SliceDataList()[i].ShouldRender(), row[i] == 'v') << i;
            if (row[i] != 'v') continue;
            EXPECT_EQ(Slice(static_cast<int>(i)).sliceOffset, Vector2Int(512 * drawn, 0)) << i;
            // Offset and size are in atlas widths, and the atlas is as wide as one slice. For
            // "vcv" the last caster is the second drawn, with offset 512 and rectangle (1, 0, 1,
            // 1).
            uvRects.push_back(Vector4(static_cast<float>(drawn), 0, 1, 1));
            toUV.push_back(Slice(static_cast<int>(i)).worldToAtlasUVMatrix);
            ++drawn;
        }
        EXPECT_EQ(Manager().ValidSliceCount(), drawn);
        EXPECT_EQ(Manager().SliceUVOffsetExtendArray(), uvRects);
        EXPECT_EQ(Manager().WorldToShadowMapAtlasUVMatrixArray(), toUV);
        // Clears this row's casters, so the next row registers its own from index 0.
        for (GameObject* go : parents) Object::DestroyImmediate(go);
    }
}

TEST_F(SliceMathTest, InvalidSlicesKeepTheirLastValuesAndSlicesWithoutRenderersStillTakeAPlace) {
    auto* caster = Caster("caster", UnitBoxAt({1, 1, 1}));
    Update();
    // Taken by value, since a reference would follow any later write and the comparison would hold
    // trivially.
    const SliceDataPerFrame before = Slice(0);
    caster->SetActive(false);
    RendererOf(caster)->SetBounds(UnitBoxAt({7, 7, 7}));
    // Called alone, so only the rendering step could pick up the new box; it must skip the
    // inactive caster.
    Manager().SetupRenderingData(camera);
    EXPECT_EQ(Slice(0).boundsWS, before.boundsWS);
    EXPECT_EQ(Slice(0).worldToAtlasUVMatrix, before.worldToAtlasUVMatrix);
    EXPECT_EQ(Manager().ValidSliceCount(), 0);
    EXPECT_TRUE(Manager().WorldToShadowMapAtlasUVMatrixArray().empty());

    manager.reset();
    Tags::SetTag(caster, "Untagged");
    Object("no renderer", Object("p", nullptr, ""));
    Caster("other", UnitBoxAt({2, 0, 0}));
    Update();
    // With no renderer to enclose, the box is empty at the origin. The slice still counts as valid
    // and in view, so the caster after it moves to offset 512.
    EXPECT_EQ(Slice(0).boundsWS, Bounds(Vector3::zero(), Vector3::zero()));
    EXPECT_EQ(Manager().ValidSliceCount(), 2);
    EXPECT_EQ(Slice(1).sliceOffset, Vector2Int(512, 0));
}

TEST_F(SliceMathTest, AMinimumAboveTheMaximumResolutionFailsOnlyOnceASliceIsInView) {
    setting->sliceMinResolution = SliceResolution::_1024;
    EXPECT_NO_THROW(Update()); // no valid slice
    auto* caster = Caster("caster", UnitBoxAt({0, 0, -100}));
    setting->eulerAngles = {0, 0, 0};
    EXPECT_NO_THROW(Update()); // culled
    // Resolutions are compared only for a slice that passes culling, so moving the same caster
    // into view is enough to bring the error out.
    RendererOf(caster)->SetBounds(UnitBoxAt({}));
    try {
        Update();
        FAIL() << "no error";
    } catch (const engine::Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Slice min resolution is greater that max resolution. Go ahead and change the settings.");
    }
}

TEST_F(SliceMathTest, BoxHelpers) {
    // The overload taking points requires exactly eight and throws on another count.
    const std::array<Vector3, 7> seven{};
    try {
        PerObjectShadowSliceUtils::GetEncapsulatedBoundsInSpace(std::span<const Vector3>(seven),
                                                                Matrix4x4::identity());
        FAIL() << "no error";
    } catch (const engine::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Hey, a cube has 8 corners.");
    }
    const Bounds box({1, 2, 3}, {2, 4, 6});
    const Matrix4x4 turn = Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0));
    const Bounds turned = PerObjectShadowSliceUtils::GetEncapsulatedBoundsInSpace(box, turn);
    // A quarter turn about y maps (x, y, z) to (z, y, -x): the centre (1, 2, 3) goes to (3, 2,
    // -1), and the extents (1, 2, 3) swap x and z.
    ExpectNear(turned.center, {3, 2, -1});
    ExpectNear(turned.extents, {3, 2, 1});
    // The back face is the one at the lowest z: 3 - 3 = 0.
    EXPECT_EQ(PerObjectShadowSliceUtils::GetBoundsBackCenterPosition(box), Vector3(1, 2, 0));

    // An empty list gives a zero box at the origin instead of an error.
    EXPECT_EQ(PerObjectShadowSliceUtils::GetObjectBoundsInWorldSpace({}),
              Bounds(Vector3::zero(), Vector3::zero()));
    auto* a = Caster("a", UnitBoxAt({0, 0, 0}));
    // A renderer's own box follows its mesh through the object's transform.
    auto* b = GameObject::Create("b");
    auto* skinned = b->AddComponent<SkinnedMeshRenderer>();
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{0, 0, 0}, {1, 1, 2}});
    mesh->RecalculateBounds();
    skinned->SetSharedMesh(mesh);
    b->transform()->SetPosition({10, 0, 0});
    b->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    b->transform()->SetLocalScale({2, 2, 2});
    // The mesh box has centre (0.5, 0.5, 1). Scaling by 2 gives (1, 1, 2), the turn gives (2, 1,
    // -1), and the position moves it to (12, 1, -1).
    ExpectNear(skinned->bounds().center, {12, 1, -1});
    ExpectNear(skinned->bounds().extents, {2, 1, 1});
    const Bounds both = PerObjectShadowSliceUtils::GetObjectBoundsInWorldSpace({RendererOf(a), skinned});
    // The union of -0.5 to 0.5 on each axis with (10, 0, -2) to (14, 2, 0): each side comes from
    // whichever box reaches further.
    ExpectNear(both.min(), {-0.5f, -0.5f, -2});
    ExpectNear(both.max(), {14, 2, 0.5f});
}

TEST_F(SliceMathTest, TheReceiverCubeIsOneSharedUploadedMesh) {
    const auto& cube = PerObjectShadowSliceManager::FrustumCube();
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube, PerObjectShadowSliceManager::FrustumCube());
    EXPECT_EQ(cube->Name(), "Frustum Cube");
    EXPECT_FALSE(cube->isReadable());
    // Four vertices for each of six faces, so faces share none, and two triangles per face make 36
    // indices.
    ASSERT_EQ(cube->vertices().size(), 24u);
    EXPECT_EQ(cube->vertices()[0], Vector3(-0.5f, 0.5f, 1));
    EXPECT_EQ(cube->vertices()[10], Vector3(0.5f, 0.5f, 0));
    EXPECT_EQ(cube->vertices()[23], Vector3(-0.5f, -0.5f, 1));
    ASSERT_EQ(cube->triangles().size(), 36u);
    // The second face uses vertices 4 to 7, split along the diagonal from 4 to 6. The index order
    // sets which side faces out.
    EXPECT_EQ(std::vector<int>(cube->triangles().begin() + 6, cube->triangles().begin() + 12),
              (std::vector<int>{4, 6, 5, 4, 7, 6}));
    // x and y are centred but z runs from 0 to 1, the same local space that
    // frustumLocalToWorldMatrix takes, with z = 0 on the near face.
    EXPECT_EQ(cube->bounds(), Bounds({0, 0, 0.5f}, {1, 1, 1}));
    EXPECT_TRUE(cube->uv().empty());
}

} // namespace
