// The scene component through which the screen-space shadow pass finds its slice manager (set by the game
// code), with on-screen statistics and editor drawings of the slices. Main thread only.
//
// The helper is found, not made: Instance is the first active helper in the loaded scenes. Once created it
// survives scene loads, unless no render-pipeline asset is active then (an engine-log error).
#pragma once

#include "engine/core/Behaviour.h"
#include "render/shadows/PerObjectShadowPrepareFeature.h"
#include "render/shadows/PerObjectShadowSliceManager.h"

#include <memory>

class PerObjectShadowHelper : public engine::Behaviour {
public:
    // Debug.
    bool drawBounds = false;
    bool drawFrustumMesh = false;
    bool onScreenStatistics = false;

    // The cached helper; when the cache is empty or its helper destroyed, the first active helper found in
    // the loaded scenes is cached. None when there is none.
    static PerObjectShadowHelper* Instance();

    const std::shared_ptr<PerObjectShadowSliceManager>& sliceManager() const { return sliceManager_; }
    void SetSliceManager(std::shared_ptr<PerObjectShadowSliceManager> manager) {
        sliceManager_ = std::move(manager);
    }

    // The engine's immediate-mode GUI pass: the statistics labels, while onScreenStatistics is on and a slice
    // manager is set.
    void OnGUI();
    // The editor's gizmo pass: the slices' boxes (drawBounds), then their receiver volumes (drawFrustumMesh).
    void OnDrawGizmos();

protected:
    void Awake() override;

private:
    static engine::Ref<PerObjectShadowHelper> instance;
    std::shared_ptr<PerObjectShadowSliceManager> sliceManager_;
    // Found at creation; nothing reads it.
    std::weak_ptr<PerObjectShadowPrepareFeature> modifyFeature;
};
