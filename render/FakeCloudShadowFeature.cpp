/*
 * Lays a flat square into the scene with a command buffer of its own. Create builds the pass
 * around a reference to the feature's settings, AddRenderPasses enqueues it for each camera, and
 * Execute decides whether to draw. The mesh is made on demand in Execute, so nothing is built
 * until a camera needs it.
 */
#include "render/FakeCloudShadowFeature.h"

#include "engine/math/Matrix4x4.h"
#include "engine/render/CommandBufferPool.h"
#include "engine/render/ScriptableRenderContext.h"

using namespace engine::render;
using engine::Vector2;
using engine::Vector3;

std::shared_ptr<Mesh> FakeCloudShadowFeature::generateMesh;

const Mesh* FakeCloudShadowFeature::SharedMeshForTest() { return generateMesh.get(); }

std::shared_ptr<Mesh> FakeCloudShadowFeature::GenerateFakeCloudShadowMesh(float size) {
    // The square is centred on the origin: a size of 250 gives corners at -125 and 125 on x and z.
    const float h = size / 2;
    auto mesh = std::make_shared<Mesh>("FakeCloudShadowMesh");
    mesh->SetVertices({{-h, 0, -h}, {h, 0, -h}, {-h, 0, h}, {h, 0, h}});
    mesh->SetUV({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // Two triangles sharing the edge between vertices 1 and 2, both wound the same way; swapping
    // two indices in one would make it face the other way.
    mesh->SetTriangles({0, 2, 1, 2, 3, 1});
    mesh->RecalculateBounds();
    return mesh;
}

void FakeCloudShadowFeature::Create() {
    fakeCloudShadowPass = std::make_unique<FakeCloudShadowPass>(fakeCloudShadowSetting);
    fakeCloudShadowPass->SetRenderPassEvent(fakeCloudShadowSetting.renderPassEvent);
}

void FakeCloudShadowFeature::AddRenderPasses(ScriptableRenderer& renderer, RenderingData&) {
    renderer.EnqueuePass(fakeCloudShadowPass.get());
}

FakeCloudShadowFeature::FakeCloudShadowPass::FakeCloudShadowPass(FakeCloudShadowSetting& settings)
    : Settings(settings) {
    SetRenderPassEvent(settings.renderPassEvent);
}

void FakeCloudShadowFeature::FakeCloudShadowPass::Execute(ScriptableRenderContext& context,
                                                         RenderingData& renderingData) {
    const CameraData& cam = renderingData.cameraData;
    // Tested before a buffer is taken from the pool, so this return has nothing to give back.
    if (cam.isPreviewCamera || !Settings.fakeCloudShadowMat || (cam.isSceneViewCamera && !Settings.debugMesh)) return;

    auto cmd = CommandBufferPool::Get(k_ProfilingName);
    cmd->BeginSample(k_ProfilingName);
    if (!generateMesh || generateMeshInfo.w != Settings.meshSize) {
        generateMesh = GenerateFakeCloudShadowMesh(Settings.meshSize);
        generateMeshInfo = engine::Vector4(Settings.meshWorldPosition, Settings.meshSize);
    }
    const auto matrix = engine::Matrix4x4::TRS(Settings.meshWorldPosition, engine::Quaternion::identity(), Vector3::one());
    cmd->DrawMesh(generateMesh.get(), matrix, Settings.fakeCloudShadowMat, 0, 0);
    cmd->EndSample(k_ProfilingName);
    context.ExecuteCommandBuffer(*cmd);
    CommandBufferPool::Release(cmd);
}
