// The slice registry of the per-object shadow atlas and the per-frame slice computation; one per prepare
// pass. Main thread only (inside the pipeline's per-camera calls); nothing is locked.
//
// It owns a fixed list of maxRenderObjects slices, made at construction and never resized. Objects that are
// siblings, or parent and child, share a slice; an unrelated object takes the first slice that holds no live,
// active object. Each camera's update fits a light view around every valid slice, culls it against the
// camera, packs the drawn slices into one row of the atlas and fills the per-slice shader arrays. Warnings
// and errors go to the engine log.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/math/Plane.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/math/Vector2Int.h"
#include "render/shadows/PerObjectShadowSetting.h"
#include "render/shadows/SliceData.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class PerObjectShadowSliceManager {
public:
    static inline const std::string s_PerObjectShadowAtlas = "_PerObjectShadowAtlas";
    static inline const std::string s_WorldToUVMatrix = "_WorldToUVMatrix";
    static inline const std::string s_SliceUVOffsetExtend = "_SliceUVOffsetExtend";
    static inline const std::string s_TexelSize = "_PerObjectShadowAtlasTexelSize";
    static inline const std::string s_ScreenSpaceShadowmap = "_ScreenSpaceShadowMap";

    // Keeps the settings (shared) and makes maxRenderObjects empty slices. Null settings raise an
    // argument-null error, a negative count an argument error.
    explicit PerObjectShadowSliceManager(std::shared_ptr<PerObjectShadowSetting> setting);

    const std::shared_ptr<PerObjectShadowSetting>& Setting() const { return Setting_; }
    const std::vector<SliceData>& SliceDataList() const { return SliceDataList_; }
    // (0, 0) until SetupAtlasProperty first runs.
    engine::Vector2Int ShadowMapAtlasResolution() const { return ShadowMapAtlasResolution_; }

    // Empties every slice.
    void Clear();
    // Registers every active object carrying `tag`, in the engine's order. Any error (an undefined tag, a
    // renderer without a material) ends the pass silently; objects registered before it stay.
    // `testIfUpperMost` has no effect.
    void RegisterGameObjectsByTag(const std::string& tag, bool testIfUpperMost);
    // Empties every slice that holds a destroyed or inactive member (all of its members, not only those).
    void UpdateGameObjects();
    // Takes the object and its renderer out of the first slice that holds it.
    void RemoveGameObject(engine::GameObject* go);
    // Slices that are valid and not culled.
    int ValidSliceCount() const;

    // The atlas edge: sliceMaxResolution, or PerObjectShadowManager::OverrideResolution while OverrideConfig.
    void SetupAtlasProperty();
    // The per-frame computation for `camera`. Raises an error when sliceMinResolution exceeds
    // sliceMaxResolution as soon as a valid slice in view reaches the resolution step.
    void SetupRenderingData(engine::render::Camera* camera) { UpdateSliceData(camera); }
    // (1 / atlas width, 1 / atlas height).
    engine::Vector2 TexelSize() const;
    bool ShouldEvenRender() const;

    // Entry i of each array describes the i-th drawn slice in list order. The manager's own arrays, reused
    // while the number of drawn slices stays the same.
    const std::vector<engine::Matrix4x4>& WorldToShadowMapAtlasUVMatrixArray();
    const std::vector<engine::Matrix4x4>& FrustumLocalToWorldMatrixArray();
    const std::vector<engine::Vector4>& SliceUVOffsetExtendArray();

    // The unit receiver cube (x, y from -0.5 to 0.5, z from 0 to 1), "Frustum Cube"; made on first use and
    // shared by every manager for the life of the process.
    static const std::shared_ptr<engine::render::Mesh>& FrustumCube();

    // Editor drawings of every drawn slice: its light-space box, and its receiver volume.
    void DrawBoundsGizmos() const;
    void DrawFrustumCubeGizmos() const;

private:
    void RegisterGameObject(engine::GameObject* go);
    void UpdateSliceData(engine::render::Camera* camera);
    void PrepareBaseBoundsInWorldSpace(SliceData& data);
    void UpdateSliceDataBeforeCulling(SliceDataPerFrame& data, const engine::Quaternion& lightRotation,
                                      float padding, float frustumExtend);
    void UpdateSliceDataCulling(SliceDataPerFrame& data, const std::array<engine::Plane, 6>& frustumPlanes);
    void UpdateSliceDataAdaptive(SliceDataPerFrame& data, engine::render::Camera* camera,
                                 SliceResolution sliceMaxResolution, SliceResolution sliceMinResolution,
                                 int adaptiveResRemapFactor, float globalResScaleFactor);
    void UpdateSliceDataShadowMapAtlasOffsetPacking();
    void UpdateSliceDataPrepareRenderData(SliceDataPerFrame& data, engine::Vector2Int atlasResolution);
    static const std::array<engine::Vector3, 8>& FrustumCubeCorners();

    std::shared_ptr<PerObjectShadowSetting> Setting_;
    std::vector<SliceData> SliceDataList_;
    engine::Vector2Int ShadowMapAtlasResolution_;
    std::vector<engine::Matrix4x4> worldToAtlasUVMatrixArray;
    std::vector<engine::Matrix4x4> frustumLocalToWorldMatrixArray;
    std::vector<engine::Vector4> sliceUVOffsetExtendArray;

    // One array for every manager, refilled by each update.
    static std::array<engine::Plane, 6> globalCameraFrustumPlanes;
};
