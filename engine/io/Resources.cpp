/*
 * Serves two separate kinds of resource by name. File resources are found under the resources
 * folder and read anew on each call, with the text, JSON and TextAsset loaders all built on
 * LoadBytes. Templates live only in memory: code registers a factory under a name, and Instantiate
 * looks it up and runs it on a new object. A failed lookup gives an empty or null result and logs
 * nothing here.
 */
#include "engine/io/Resources.h"

#include "engine/core/GameObject.h"
#include "engine/io/Application.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace engine {
namespace {

// The mutex guards the map only; templates are const and shared, so one can be used after the lock
// is released.
struct State {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const ObjectTemplate>> templates;
};

State& S() {
    static State s;
    return s;
}

// A resource name stays inside the Resources folder: relative, no "." or ".." segment.
bool IsSafeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    for (const auto& part : fs::path(name))
        if (part == ".." || part == ".") return false;
    return true;
}

} // namespace

TextAsset::TextAsset(std::string name, std::vector<uint8_t> bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

ObjectTemplate::ObjectTemplate(std::string name, TemplateFactory factory)
    : name_(std::move(name)), factory_(std::move(factory)) {}

// A template "Tree" makes an object named "Tree(Clone)". Without a factory the object is returned
// as created.
GameObject* ObjectTemplate::Instantiate() const {
    GameObject* go = GameObject::Create(name_ + "(Clone)");
    if (factory_) factory_(go);
    return go;
}

std::optional<std::string> Resources::FindFile(const std::string& name) {
    if (!IsSafeName(name)) return std::nullopt;
    const std::string base = Application::resourcesPath() + "/" + name;
    // The order decides between files that differ only in extension: "data" tries "data" itself,
    // then "data.json", then "data.txt". The empty first entry also lets callers give the full
    // file name.
    for (const char* ext : {"", ".json", ".txt", ".bytes", ".asset"}) {
        std::error_code ec;
        std::string candidate = base + ext;
        // A directory with the same name is passed over, and a file system error counts as not
        // found.
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(const std::string& name) {
    auto file = FindFile(name);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an empty vector, not a missing result.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<std::string> Resources::LoadText(const std::string& name) {
    auto bytes = LoadBytes(name);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::shared_ptr<TextAsset> Resources::LoadTextAsset(const std::string& name) {
    auto bytes = LoadBytes(name);
    if (!bytes) return nullptr;
    // Only the last path segment becomes the asset's name: "ui/menu" gives "menu".
    return std::make_shared<TextAsset>(fs::path(name).filename().string(), std::move(*bytes));
}

std::optional<nlohmann::json> Resources::LoadJson(const std::string& name) {
    auto text = LoadText(name);
    if (!text) return std::nullopt;
    auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    // The JSON text "null" is valid and is returned as a null document; only text that fails to
    // parse gives no result.
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

void Resources::RegisterTemplate(const std::string& name, TemplateFactory factory) {
    std::lock_guard lock(S().mutex);
    // Replaces an earlier template of that name; callers still holding the old one keep it alive.
    S().templates[name] = std::make_shared<const ObjectTemplate>(name, std::move(factory));
}

void Resources::UnregisterTemplate(const std::string& name) {
    std::lock_guard lock(S().mutex);
    S().templates.erase(name);
}

std::shared_ptr<const ObjectTemplate> Resources::LoadTemplate(const std::string& name) {
    std::lock_guard lock(S().mutex);
    auto it = S().templates.find(name);
    return it == S().templates.end() ? nullptr : it->second;
}

GameObject* Resources::Instantiate(const std::string& name) {
    // The lock is released before the factory runs, so a factory may itself load or register
    // templates. Holding this non-recursive mutex would deadlock it.
    auto t = LoadTemplate(name);
    return t ? t->Instantiate() : nullptr;
}

void Resources::ResetForTests() {
    std::lock_guard lock(S().mutex);
    S().templates.clear();
}

} // namespace engine
