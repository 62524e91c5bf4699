// The settings of the per-object shadow system, shared (not copied) by the prepare feature, its pass and
// that pass's slice manager, and the one light orientation that every slice uses. Main thread only.
//
// The editor ranges noted below are editing limits only; nothing clamps the values.
#pragma once

#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/render/Light.h"

#include <optional>
#include <string>

// The value is the edge length in texels.
enum class SliceResolution : int { _128 = 128, _256 = 256, _512 = 512, _1024 = 1024, _2048 = 2048 };
enum class ObjectToDraw : int { Manually = 0, ByTag = 1, ByLayer = 2, ByAssign = 3 };
enum class UpdateMethod : int { Manually = 0, OnInit = 1, PerFrame = 2 };
enum class LightDirectionType : int { MainDirectionalLight = 0, EulerAngles = 1 };
enum class Filtering : int { None = 0, PCF2x2 = 1, PCF3x3 = 2 };

class PerObjectShadowSetting {
public:
    // Range 0 to 16: the slice count of a new slice manager; 0 switches both passes off.
    int maxRenderObjects = 4;
    SliceResolution sliceMaxResolution = SliceResolution::_512;
    // Only compared with sliceMaxResolution.
    SliceResolution sliceMinResolution = SliceResolution::_128;
    // Only ByTag registers anything.
    ObjectToDraw objectToDraw = ObjectToDraw::ByTag;
    std::string tag = "PerObjectShadow";
    std::optional<std::string> layer;
    UpdateMethod updateMethod = UpdateMethod::PerFrame;
    LightDirectionType lightDirectionType = LightDirectionType::EulerAngles;
    // Degrees.
    engine::Vector3 eulerAngles{50, -30, 0};
    // World units of depth added behind each slice's casters for its receivers.
    float frustumExtend = 3;
    // The shader pass drawn into the atlas.
    int usePass = 2;

    // Debug. Range 0.1 to 1; handed to the resolution step, which does not use it.
    float globalResScaleFactor = 1;
    bool frustumCulling = true;
    bool adaptiveRes = true;
    // Range 0 to 0.1: world units added to each slice's orthographic width and height.
    float padding = 0.01f;
    // Range 0 to 4; handed to the resolution step, which does not use it.
    int adaptiveResRemapFactor = 3;

    // The light orientation of every slice: the world rotation of the active light named "MainLight" in
    // MainDirectionalLight mode (eulerAngles when there is none), eulerAngles in EulerAngles mode, the
    // identity otherwise. The slices look along its +z axis.
    engine::Quaternion LightRotation();
    // LightRotation applied to the up vector.
    engine::Vector3 LightDirection() { return LightRotation() * engine::Vector3::up(); }

private:
    // The light found by name; searched again whenever its object is switched off or it is destroyed.
    engine::Ref<engine::render::Light> findMainLight;
};
