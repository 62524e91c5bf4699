// A small scene for the per-object shadow tests: a running player, the tag table, casters with a mesh
// renderer and a known world box, and the process-wide switches put back after each test.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/render/GUILayout.h"
#include "engine/render/Gizmos.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Pipeline.h"
#include "engine/render/SystemInfo.h"
#include "engine/render/Tags.h"
#include "render/shadows/PerObjectShadowManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace shadow_test {

inline const std::string kTag = "PerObjectShadow";

inline std::shared_ptr<engine::render::Material> CasterMaterial(const std::string& name = "caster") {
    return std::make_shared<engine::render::Material>(std::make_shared<engine::render::Shader>(name, 3),
                                                      name);
}

class ShadowScene : public ::testing::Test {
protected:
    void SetUp() override {
        engine::render::Tags::AddTag(kTag);
        engine::render::Tags::AddTag("A");
        engine::render::Tags::AddTag("B");
    }
    void TearDown() override {
        PerObjectShadowManager::Enable = false;
        PerObjectShadowManager::OverrideConfig = false;
        PerObjectShadowManager::OverrideResolution = SliceResolution::_1024;
        engine::render::Pipeline::SetActiveAsset(nullptr);
        engine::render::SystemInfo::SetUsesReversedZBuffer(false);
        engine::render::Gizmos::ResetForTests();
        engine::render::GUILayout::ResetForTests();
        engine::render::Tags::ResetForTests();
    }

    // An object (under `parent` when given) carrying `tag` when it is not empty.
    static engine::GameObject* Object(const std::string& name, engine::GameObject* parent = nullptr,
                                      const std::string& tag = kTag) {
        auto* go = engine::GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform());
        if (!tag.empty()) engine::render::Tags::SetTag(go, tag);
        return go;
    }

    // A tagged object whose mesh renderer has the world box `bounds` and a one-submesh mesh.
    static engine::GameObject* Caster(const std::string& name, const engine::Bounds& bounds,
                                      engine::GameObject* parent = nullptr, const std::string& tag = kTag) {
        auto* go = Object(name, parent, tag);
        go->AddComponent<engine::render::MeshFilter>()->SetSharedMesh(
            std::make_shared<engine::render::Mesh>(name));
        auto* renderer = go->AddComponent<engine::render::MeshRenderer>();
        renderer->SetSharedMaterial(CasterMaterial());
        renderer->SetBounds(bounds);
        return go;
    }

    static engine::render::Renderer* RendererOf(engine::GameObject* go) {
        return go->GetComponent<engine::render::Renderer>();
    }

    static engine::Bounds UnitBoxAt(const engine::Vector3& center) { return {center, {1, 1, 1}}; }

    engine::Player player{std::make_shared<engine::ManualClock>()};
};

} // namespace shadow_test
