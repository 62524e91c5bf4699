// The per-frame slice computation: boxes, light views, culling, resolution, atlas packing, shader arrays.
#include "render/shadows/PerObjectShadowManager.h"
#include "render/shadows/PerObjectShadowSliceManager.h"
#include "render/shadows/PerObjectShadowSliceUtils.h"

#include "engine/core/Errors.h"
#include "engine/math/GeometryUtility.h"
#include "engine/render/GL.h"
#include "engine/render/Gizmos.h"
#include "engine/render/SystemInfo.h"

using engine::Bounds;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector2Int;
using engine::Vector3;
using engine::Vector4;
using engine::render::Camera;
using engine::render::Mesh;

std::array<engine::Plane, 6> PerObjectShadowSliceManager::globalCameraFrustumPlanes{};

// Has to run before the slice update, which divides by this size to get atlas coordinates.
void PerObjectShadowSliceManager::SetupAtlasProperty() {
    const int edge =
        static_cast<int>(PerObjectShadowManager::OverrideConfig ? PerObjectShadowManager::OverrideResolution
                                                                : Setting_->sliceMaxResolution);
    ShadowMapAtlasResolution_ = {edge, edge};
}

// Needs SetupAtlasProperty first: a (0, 0) atlas would give infinite values.
engine::Vector2 PerObjectShadowSliceManager::TexelSize() const {
    return {1.0f / static_cast<float>(ShadowMapAtlasResolution_.x),
            1.0f / static_cast<float>(ShadowMapAtlasResolution_.y)};
}

// Looks only at the settings and the atlas size, so it can be true while no slice is valid.
bool PerObjectShadowSliceManager::ShouldEvenRender() const {
    return Setting_->maxRenderObjects != 0 && !(ShadowMapAtlasResolution_ == Vector2Int(0, 0));
}

// Works in three stages because packing needs the culling result and resolution of all slices
// before it can place one, and the atlas matrices need the offsets that packing assigns.
void PerObjectShadowSliceManager::UpdateSliceData(Camera* camera) {
    const PerObjectShadowSetting& s = *Setting_;
    if (s.frustumCulling) {
        // The camera is required only for culling; without it a null camera passes through.
        if (!camera) throw engine::ArgumentNullException("camera");
        // Projection times view yields planes in world space, the space in which the receiver
        // boxes are tested.
        globalCameraFrustumPlanes = engine::GeometryUtility::CalculateFrustumPlanes(
            camera->projectionMatrix() * camera->worldToCameraMatrix());
    }
    // Slices that are not valid keep the values of the last frame in which they were.
    for (SliceData& slice : SliceDataList_) {
        if (!slice.IsValid()) continue;
        SliceDataPerFrame& data = slice.sliceDataPerFrame;
        PrepareBaseBoundsInWorldSpace(slice);
        UpdateSliceDataBeforeCulling(data, Setting_->LightRotation(), s.padding, s.frustumExtend);
        if (s.frustumCulling) UpdateSliceDataCulling(data, globalCameraFrustumPlanes);
        // A culled slice keeps its earlier resolution, which does no harm because packing skips
        // it.
        if (slice.IsValid() && !data.disabled)
            UpdateSliceDataAdaptive(data, camera, s.sliceMaxResolution, s.sliceMinResolution,
                                    s.adaptiveResRemapFactor, s.globalResScaleFactor);
    }
    UpdateSliceDataShadowMapAtlasOffsetPacking();
    for (SliceData& slice : SliceDataList_)
        if (slice.ShouldRender())
            UpdateSliceDataPrepareRenderData(slice.sliceDataPerFrame, ShadowMapAtlasResolution_);
}

// Leaves out renderers that have been destroyed, so the box covers only the live ones. It comes
// first in the update because the light view is centred on this box.
void PerObjectShadowSliceManager::PrepareBaseBoundsInWorldSpace(SliceData& data) {
    std::vector<engine::render::Renderer*> renderers;
    renderers.reserve(data.renderers.size());
    for (const auto& ref : data.renderers)
        if (auto* r = ref.get()) renderers.push_back(r);
    data.sliceDataPerFrame.boundsWS = PerObjectShadowSliceUtils::GetObjectBoundsInWorldSpace(renderers);
}

// Fits the light view in two steps. A view centred on the casters' box measures its light-space
// extents, then a second view with the same rotation starts at the near face, so that depth counts
// from 0. With a half depth of 2, the casters span -2 to 2 in the first view and 0 to 4 in the
// second.
void PerObjectShadowSliceManager::UpdateSliceDataBeforeCulling(SliceDataPerFrame& data,
                                                               const Quaternion& lightRotation, float padding,
                                                               float frustumExtend) {
    const Matrix4x4 boundsView =
        PerObjectShadowSliceUtils::GetWorldToShadowViewMatrix(data.boundsWS.center, lightRotation);
    data.shadowViewToWorldMatrixForBounds = boundsView.inverse();
    // Light space centred on the casters' box, its z axis the light's forward axis.
    data.boundsShadowViewSpace =
        PerObjectShadowSliceUtils::GetEncapsulatedBoundsInSpace(data.boundsWS, boundsView);
    // The face centre is found in light space and taken back to world space, where the second view
    // needs its origin.
    data.nearPlaneCenterWS = data.shadowViewToWorldMatrixForBounds.MultiplyPoint3x4(
        PerObjectShadowSliceUtils::GetBoundsBackCenterPosition(data.boundsShadowViewSpace));
    data.shadowViewMatrix =
        PerObjectShadowSliceUtils::GetWorldToShadowViewMatrix(data.nearPlaneCenterWS, lightRotation);

    const Vector3 e = data.boundsShadowViewSpace.extents;
    // Padding widens x and y only: extents (1, 1.5, 2) with padding 0.01 give a width of 2.02, a
    // height of 3.02 and a depth of 4. Ortho expects a view that looks along -z, hence the sign
    // change of the z column that follows.
    data.shadowProjMatrix =
        Matrix4x4::Ortho(-(e.x + padding), e.x + padding, -(e.y + padding), e.y + padding, 0, 2 * e.z);
    // View depth grows away from the light (+z), so depths 0 to 2 ez, the box's full depth, are inside.
    data.shadowProjMatrix.SetColumn(2, data.shadowProjMatrix.GetColumn(2) * -1.0f);

    // The unit receiver cube stretched to the casters' box (without padding), from the near face to
    // frustumExtend beyond the far face.
    Matrix4x4 m = data.shadowViewMatrix.inverse();
    // With a half depth of 2 and a frustumExtend of 3, the cube's z = 1 face lies 7 units from the
    // near plane.
    const float scale[3] = {2 * e.x, 2 * e.y, 2 * e.z + frustumExtend};
    // Scaling the three axis columns equals multiplying by a scale matrix on the right. Column 3
    // is left alone, so the cube's origin stays at the near-plane centre.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m(row, column) *= scale[column];
    data.frustumLocalToWorldMatrix = m;
}

// Tests the receiver volume, not the casters, so an object outside the view keeps its slice while
// its shadow may still fall inside it.
void PerObjectShadowSliceManager::UpdateSliceDataCulling(SliceDataPerFrame& data,
                                                         const std::array<engine::Plane, 6>& frustumPlanes) {
    // The world-aligned box around a slanted volume is larger than the volume, so the test may
    // keep a slice just out of view but does not drop one that is in view.
    const Bounds receivers = PerObjectShadowSliceUtils::GetEncapsulatedBoundsInSpace(
        FrustumCubeCorners(), data.frustumLocalToWorldMatrix);
    data.disabled = !engine::GeometryUtility::TestPlanesAABB(frustumPlanes, receivers);
}

void PerObjectShadowSliceManager::UpdateSliceDataAdaptive(SliceDataPerFrame& data, Camera* camera,
                                                          SliceResolution sliceMaxResolution,
                                                          SliceResolution sliceMinResolution,
                                                          int adaptiveResRemapFactor,
                                                          float globalResScaleFactor) {
    // Equal values pass; a minimum of 1024 with a maximum of 512 throws. The error leaves the
    // update half done: earlier slices have new matrices, but packing has not run.
    if (static_cast<int>(sliceMinResolution) > static_cast<int>(sliceMaxResolution))
        throw engine::InvalidOperationException(
            "Slice min resolution is greater that max resolution. Go ahead and change the settings.");
    // The enum value is itself the edge length, and each slice that gets here receives the full
    // maximum.
    const int edge = static_cast<int>(sliceMaxResolution);
    data.sliceResolution = {edge, edge};
}

void PerObjectShadowSliceManager::UpdateSliceDataShadowMapAtlasOffsetPacking() {
    // One row along the bottom, in list order, without gaps and without a check against the atlas width.
    int x = 0;
    for (SliceData& slice : SliceDataList_) {
        // Culled slices take no room. With three 512-texel slices and the second culled, the first
        // sits at x = 0 and the third at x = 512.
        if (!slice.ShouldRender()) continue;
        slice.sliceDataPerFrame.sliceOffset = {x, 0};
        x += slice.sliceDataPerFrame.sliceResolution.x;
    }
}

// Builds the matrix from world space to the slice's own rectangle in the atlas: light clip space
// first, then the 0 to 1 range, then scale and offset. It relies on the offset and resolution set
// earlier in the same update.
void PerObjectShadowSliceManager::UpdateSliceDataPrepareRenderData(SliceDataPerFrame& data,
                                                                   Vector2Int atlasResolution) {
    Matrix4x4 m =
        engine::render::GL::GetGPUProjectionMatrix(data.shadowProjMatrix, /*renderIntoTexture=*/false) *
        data.shadowViewMatrix;
    // x and y from -1..1 to 0..1.
    m.SetRow(0, (m.GetRow(0) + m.GetRow(3)) * 0.5f);
    // The last row of an orthographic projection is (0, 0, 0, 1), so adding it before halving
    // contributes 0.5: y = -0.5 becomes 0.25.
    m.SetRow(1, (m.GetRow(1) + m.GetRow(3)) * 0.5f);
    if (!engine::render::SystemInfo::usesReversedZBuffer()) {
        // Depth from -1 (near) .. 1 (far) to 1 .. 0, the order a reversed depth buffer already has.
        m(2, 0) *= -0.5f;
        // The whole depth row must be changed together; leaving one factor out would skew depth
        // across the slice.
        m(2, 1) *= -0.5f;
        m(2, 2) *= -0.5f;
        // Only the constant term takes the 1, which makes the result (1 - z) / 2: -1 gives 1, 0
        // gives 0.5 and 1 gives 0.
        m(2, 3) = (1 - m(2, 3)) * 0.5f;
    }
    // Converted to float before dividing, since integer division would turn fractions of the atlas
    // into 0.
    const float w = static_cast<float>(atlasResolution.x), h = static_cast<float>(atlasResolution.y);
    const float ox = static_cast<float>(data.sliceOffset.x) / w,
                oy = static_cast<float>(data.sliceOffset.y) / h;
    const float sw = static_cast<float>(data.sliceResolution.x) / w,
                sh = static_cast<float>(data.sliceResolution.y) / h;
    // Offset in x and y, extent in z and w. In a 2048 atlas, a 512 slice at x = 512 gives (0.25,
    // 0, 0.25, 0.25).
    data.sliceUVOffsetExtend = {ox, oy, sw, sh};
    // Applied from right to left: the slice's unit square shrinks to its share of the atlas, then
    // moves to its offset. In the example above its centre (0.5, 0.5) lands at (0.375, 0.125).
    // Depth passes through unchanged.
    data.worldToAtlasUVMatrix = Matrix4x4::Translate({ox, oy, 0}) * Matrix4x4::Scale({sw, sh, 1}) * m;
}

namespace {
// Resized (zeroed) only when the number of drawn slices changes; filled in list order.
template <class T, class F>
const std::vector<T>& FillPerSlice(std::vector<T>& array, int count, const std::vector<SliceData>& slices,
                                   F value) {
    if (array.size() != static_cast<size_t>(count)) array.assign(static_cast<size_t>(count), T{});
    size_t i = 0;
    // The count comes from the same ShouldRender test, so the loop fills the whole array; the
    // index check only guards against writing past its end.
    for (const SliceData& slice : slices)
        if (slice.ShouldRender() && i < array.size()) array[i++] = value(slice.sliceDataPerFrame);
    return array;
}
} // namespace

// Each call refills the array from the current slice data, so a reference obtained earlier shows
// the new values too.
const std::vector<Matrix4x4>& PerObjectShadowSliceManager::WorldToShadowMapAtlasUVMatrixArray() {
    return FillPerSlice(worldToAtlasUVMatrixArray, ValidSliceCount(), SliceDataList_,
                        [](const SliceDataPerFrame& d) { return d.worldToAtlasUVMatrix; });
}

const std::vector<Matrix4x4>& PerObjectShadowSliceManager::FrustumLocalToWorldMatrixArray() {
    return FillPerSlice(frustumLocalToWorldMatrixArray, ValidSliceCount(), SliceDataList_,
                        [](const SliceDataPerFrame& d) { return d.frustumLocalToWorldMatrix; });
}

const std::vector<Vector4>& PerObjectShadowSliceManager::SliceUVOffsetExtendArray() {
    return FillPerSlice(sliceUVOffsetExtendArray, ValidSliceCount(), SliceDataList_,
                        [](const SliceDataPerFrame& d) { return d.sliceUVOffsetExtend; });
}

// These are the corners of the same box that FrustumCube draws. The two must change together, or
// culling would test a different volume from the one drawn.
const std::array<Vector3, 8>& PerObjectShadowSliceManager::FrustumCubeCorners() {
    static const std::array<Vector3, 8> corners = {
        Vector3{-0.5f, 0.5f, 1}, {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, -0.5f, 1},
        {0.5f, 0.5f, 1},         {0.5f, 0.5f, 0},  {0.5f, -0.5f, 0},  {0.5f, -0.5f, 1}};
    return corners;
}

const std::shared_ptr<Mesh>& PerObjectShadowSliceManager::FrustumCube() {
    static const std::shared_ptr<Mesh> cube = [] {
        auto mesh = std::make_shared<Mesh>("Frustum Cube");
        // Four vertices for each of the six faces, so a corner appears three times and each face
        // owns a block of four indices.
        mesh->SetVertices({
            {-0.5f, 0.5f, 1},  {-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, -0.5f, 1}, // x = -0.5
            {0.5f, 0.5f, 1},   {0.5f, 0.5f, 0},  {0.5f, -0.5f, 0},  {0.5f, -0.5f, 1},  // x = 0.5
            {-0.5f, 0.5f, 1},  {0.5f, 0.5f, 1},  {0.5f, 0.5f, 0},   {-0.5f, 0.5f, 0},  // y = 0.5
            {-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0.5f, -0.5f, 0},  {-0.5f, -0.5f, 0}, // y = -0.5
            {-0.5f, 0.5f, 0},  {0.5f, 0.5f, 0},  {0.5f, -0.5f, 0},  {-0.5f, -0.5f, 0}, // z = 0
            {-0.5f, 0.5f, 1},  {0.5f, 0.5f, 1},  {0.5f, -0.5f, 1},  {-0.5f, -0.5f, 1}, // z = 1
        });
        // Two triangles per face, 36 indices in all. Opposite faces list their corners in opposite
        // order, which keeps the winding consistent as seen from outside; swapping two indices
        // would turn a triangle inside out.
        mesh->SetTriangles({0,  1,  2,  0,  2,  3,  4,  6,  5,  4,  7,  6,  8,  9,  10, 8,  10, 11,
                            12, 14, 13, 12, 15, 14, 16, 17, 18, 16, 18, 19, 20, 22, 21, 20, 23, 22});
        // Computed before the upload, which gives up the readable copy of the vertices.
        mesh->RecalculateBounds();
        mesh->UploadMeshData(/*markNoLongerReadable=*/true);
        return mesh;
    }();
    return cube;
}

namespace {
const Vector4 kYellow{1, 0.92156863f, 0.015686275f, 1};
const Vector4 kWhite{1, 1, 1, 1};

// For each slice that renders: `draw` in `color` (it sets its own matrix), then the near-plane centre in
// world space; the gizmo colour and matrix are put back after each slice.
template <class Draw>
void DrawSliceGizmos(const std::vector<SliceData>& slices, const Vector4& color, Draw draw) {
    using engine::render::Gizmos;
    for (const SliceData& slice : slices) {
        if (!slice.ShouldRender()) continue;
        const SliceDataPerFrame& d = slice.sliceDataPerFrame;
        const Vector4 saved = Gizmos::color();
        const Matrix4x4 matrix = Gizmos::matrix();
        Gizmos::SetColor(color);
        draw(d);
        // Restored before the sphere is drawn because its centre is already a world position;
        // under the matrix set by `draw` it would be transformed again.
        Gizmos::SetMatrix(matrix);
        Gizmos::DrawSphere(d.nearPlaneCenterWS, 0.05f);
        Gizmos::SetColor(saved);
    }
}
} // namespace

void PerObjectShadowSliceManager::DrawBoundsGizmos() const {
    using engine::render::Gizmos;
    DrawSliceGizmos(SliceDataList_, kYellow, [](const SliceDataPerFrame& d) {
        // The box is stored in the light space centred on the casters, so this matrix has to place
        // it; the near-plane view would shift it along the light.
        Gizmos::SetMatrix(d.shadowViewToWorldMatrixForBounds);
        Gizmos::DrawWireCube(d.boundsShadowViewSpace.center, d.boundsShadowViewSpace.size());
        Gizmos::DrawWireSphere(d.boundsShadowViewSpace.center, 0.05f);
    });
}

void PerObjectShadowSliceManager::DrawFrustumCubeGizmos() const {
    using engine::render::Gizmos;
    DrawSliceGizmos(SliceDataList_, kWhite, [](const SliceDataPerFrame& d) {
        // Uses the same mesh and matrix as the shadow pass, so the drawing includes the
        // frustumExtend depth that the bounds drawing lacks.
        Gizmos::SetMatrix(d.frustumLocalToWorldMatrix);
        Gizmos::DrawMesh(FrustumCube().get());
    });
}
