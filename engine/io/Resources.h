// Package resources: files under the application's "Resources" folder, and object templates made in code.
//
//   auto text = engine::Resources::LoadText("Text/string_en");      // Resources/Text/string_en(.json|...)
//   engine::Resources::RegisterTemplate("EventSystem", [](engine::GameObject* go) { ... });
//   if (auto t = engine::Resources::LoadTemplate("EventSystem")) t->Instantiate();
//
// A resource name is a path relative to the Resources folder without its extension; the file is the name
// itself or the name with one of the extensions ".json", ".txt", ".bytes", ".asset". Names that would leave
// the folder ("..", absolute paths) find nothing. File reads may run on any thread; templates and
// instantiation are main-thread only.
#pragma once

#include "engine/core/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class GameObject;

// A text asset read from the package resources.
class TextAsset : public Object {
public:
    TextAsset(std::string name, std::vector<uint8_t> bytes);
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Fills a freshly made game object with what the template holds (children, components).
using TemplateFactory = std::function<void(GameObject* go)>;

// A packaged object template (the platform's prefab).
class ObjectTemplate {
public:
    ObjectTemplate(std::string name, TemplateFactory factory);
    const std::string& name() const { return name_; }
    // Makes a copy at the root of the active scene, named name + "(Clone)" as the platform names copies.
    GameObject* Instantiate() const;

private:
    std::string name_;
    TemplateFactory factory_;
};

class Resources {
public:
    // The file of the resource, or none.
    static std::optional<std::string> FindFile(const std::string& name);
    static std::optional<std::vector<uint8_t>> LoadBytes(const std::string& name);
    static std::optional<std::string> LoadText(const std::string& name);
    // A text asset, or null when the resource is missing.
    static std::shared_ptr<TextAsset> LoadTextAsset(const std::string& name);
    // The resource parsed as JSON; none when it is missing or not JSON.
    static std::optional<nlohmann::json> LoadJson(const std::string& name);

    static void RegisterTemplate(const std::string& name, TemplateFactory factory);
    static void UnregisterTemplate(const std::string& name);
    // The template, or null when none of that name is registered.
    static std::shared_ptr<const ObjectTemplate> LoadTemplate(const std::string& name);
    // LoadTemplate(name) then Instantiate; null when there is no template.
    static GameObject* Instantiate(const std::string& name);

    // Drops every registered template.
    static void ResetForTests();
};

} // namespace engine
