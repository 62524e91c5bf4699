// Draws one large horizontal square with a cloud-shadow material, for every camera but preview cameras
// (and scene-view cameras unless debugMesh is on). Main thread only, inside the pipeline's frame.
//
// The square is one mesh shared by every pass of this kind, rebuilt only when the size changes; moving it
// only moves its transform.
#pragma once

#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderPassEvent.h"
#include "engine/render/ScriptableRenderPass.h"
#include "engine/render/ScriptableRendererFeature.h"

#include <memory>
#include <string>

class FakeCloudShadowFeature : public engine::render::ScriptableRendererFeature {
public:
    struct FakeCloudShadowSetting {
        engine::render::RenderPassEvent renderPassEvent = engine::render::RenderPassEvent::AfterRenderingTransparents;
        std::shared_ptr<engine::render::Material> fakeCloudShadowMat;
        engine::Vector3 meshWorldPosition;
        float meshSize = 250;
        bool debugMesh = false;
    };

    // Read by the pass at every frame, so changes show at the next one.
    FakeCloudShadowSetting fakeCloudShadowSetting;

    void Create() override;
    void AddRenderPasses(engine::render::ScriptableRenderer& renderer,
                         engine::render::RenderingData& renderingData) override;

    // The shared square, or null before any pass built one; for tests.
    static const engine::render::Mesh* SharedMeshForTest();

private:
    class FakeCloudShadowPass : public engine::render::ScriptableRenderPass {
    public:
        explicit FakeCloudShadowPass(FakeCloudShadowSetting& settings);
        void Execute(engine::render::ScriptableRenderContext& context,
                     engine::render::RenderingData& renderingData) override;

    private:
        static inline const std::string k_ProfilingName = "FakeCloudShadowPass";
        FakeCloudShadowSetting& Settings;
        // Position (x, y, z) and size (w) of the last build; only the size is compared.
        engine::Vector4 generateMeshInfo;
    };

    static std::shared_ptr<engine::render::Mesh> GenerateFakeCloudShadowMesh(float size);
    static std::shared_ptr<engine::render::Mesh> generateMesh;

    std::unique_ptr<FakeCloudShadowPass> fakeCloudShadowPass;
};
