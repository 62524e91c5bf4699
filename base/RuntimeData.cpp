/*
 * Serves the build's settings from a JSON resource that is loaded on first use and then kept. Each
 * static getter goes through Field, which reads the loaded record or, when there is none, a
 * default one. One list of fields drives both reading and writing, so the two cannot drift apart.
 * The engine version is also turned into a code that names the local resource subfolder. The
 * record and the code share one mutex.
 */
#include "base/RuntimeData.h"

#include "base/CustomExpression.h"
#include "base/Util.h"
#include "engine/core/Debug.h"
#include "engine/io/Application.h"
#include "engine/io/Resources.h"

#include <limits>
#include <mutex>
#include <regex>

#include <nlohmann/json.hpp>

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<RuntimeData> instance;
    std::optional<std::string> engineCode;
};

State& S() {
    static State s;
    return s;
}

// Stands in when no record could be loaded. It is const and stays within this file.
const RuntimeData& Defaults() {
    static const std::shared_ptr<RuntimeData> d = std::make_shared<RuntimeData>();
    return *d;
}

// A missing key or a value of another type leaves the field's default. The overloads below keep
// this rule, and the field's type picks the overload.
void Read(const nlohmann::json& j, const char* key, std::string& into) {
    if (auto it = j.find(key); it != j.end() && it->is_string()) into = it->get<std::string>();
}

void Read(const nlohmann::json& j, const char* key, int32_t& into) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return;
    // Read wide and then checked, so 3000000000 leaves the default instead of wrapping to a
    // negative number. A fraction such as 5.0 is not an integer and is ignored.
    auto v = it->get<int64_t>();
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        into = static_cast<int32_t>(v);
}

void Read(const nlohmann::json& j, const char* key, bool& into) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_boolean()) into = it->get<bool>();
    else if (it->is_number_integer()) into = it->get<int64_t>() != 0; // the engine stores truth values as 0/1
}

void Read(const nlohmann::json& j, const char* key, std::vector<std::string>& into) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return;
    // An array replaces the default even when it is empty. Elements that are not texts are
    // dropped: ["a", 1, "b"] gives a and b.
    into.clear();
    for (auto& e : *it)
        if (e.is_string()) into.push_back(e.get<std::string>());
}

// Every stored field with its key, for the reader and the writer alike; `D` is RuntimeData or const RuntimeData.
template <class D, class F>
void ForEachField(D& d, F&& f) {
    // The keys are the stored names: changing one makes existing data fall back to the default. A
    // field left out of this list is neither read nor written.
    f("_version", d._version);
    f("_releaseBranch", d._releaseBranch);
    f("_wiFiDownloadLimit", d._wiFiDownloadLimit);
    f("_cellDownloadLimit", d._cellDownloadLimit);
    f("_channel", d._channel);
    f("_androidBundleVersion", d._androidBundleVersion);
    f("_serverSSOUrls", d._serverSSOUrls);
    f("_fbAppID", d._fbAppID);
    f("_appleID", d._appleID);
    f("_afDevKey", d._afDevKey);
    f("_hybridID", d._hybridID);
    f("_googleApplicationID", d._googleApplicationID);
    f("_googleWebclientID", d._googleWebclientID);
}

// The shared pointer keeps the record alive while get runs, even if another thread replaces the
// instance. The result is returned by value, so it does not depend on the record afterwards.
template <class T, class F>
T Field(F get) {
    auto i = RuntimeData::Instance();
    return i ? get(*i) : get(Defaults());
}

} // namespace

RuntimeData::RuntimeData() : engine::Object(ZorvaBuild::Util::RUNTIMEDATA_FILENAME) {}

// Never gives null: JSON that is not an object yields a record of defaults.
std::shared_ptr<RuntimeData> RuntimeData::FromJson(const nlohmann::json& json) {
    auto d = std::make_shared<RuntimeData>();
    if (!json.is_object()) return d;
    ForEachField(*d, [&](const char* key, auto& field) { Read(json, key, field); });
    return d;
}

// Writes every listed field, defaults included. Truth values come out as true or false, which the
// reader takes as well as 0 and 1.
nlohmann::json RuntimeData::ToJson() const {
    nlohmann::json json = nlohmann::json::object();
    ForEachField(*this, [&](const char* key, const auto& field) { json[key] = field; });
    return json;
}

// The lock is held through the load, so threads that arrive together load once. The mutex is not
// recursive, so nothing called under it may come back to Instance or RuntimeEngineVersion.
std::shared_ptr<RuntimeData> RuntimeData::Instance() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (s.instance && !s.instance->IsDestroyed()) return s.instance;
    // A destroyed record is dropped here and loaded anew.
    s.instance.reset();
    auto json = engine::Resources::LoadJson(ZorvaBuild::Util::RUNTIMEDATA_FILENAME);
    // A failed load is not remembered: this call returns null and the next one tries again.
    if (json && json->is_object()) s.instance = FromJson(*json);
    return s.instance;
}

// These getters do not report a missing record; the caller simply gets the default. Each call
// takes the lock, and tries the load again while there is no record.
std::string RuntimeData::Version() { return Field<std::string>([](const RuntimeData& d) { return d._version; }); }
bool RuntimeData::ReleaseBranch() { return Field<bool>([](const RuntimeData& d) { return d._releaseBranch; }); }
int32_t RuntimeData::WiFiDownloadLimit() { return Field<int32_t>([](const RuntimeData& d) { return d._wiFiDownloadLimit; }); }
int32_t RuntimeData::CellDownloadLimit() { return Field<int32_t>([](const RuntimeData& d) { return d._cellDownloadLimit; }); }
std::string RuntimeData::Channel() { return Field<std::string>([](const RuntimeData& d) { return d._channel; }); }
int32_t RuntimeData::AndroidBundleVersion() {
    return Field<int32_t>([](const RuntimeData& d) { return d._androidBundleVersion; });
}
std::vector<std::string> RuntimeData::ServerSSOUrls() {
    return Field<std::vector<std::string>>([](const RuntimeData& d) { return d._serverSSOUrls; });
}
std::string RuntimeData::FBAppID() { return Field<std::string>([](const RuntimeData& d) { return d._fbAppID; }); }
std::string RuntimeData::AppleID() { return Field<std::string>([](const RuntimeData& d) { return d._appleID; }); }
std::string RuntimeData::AfDevKey() { return Field<std::string>([](const RuntimeData& d) { return d._afDevKey; }); }
std::string RuntimeData::HybridID() { return Field<std::string>([](const RuntimeData& d) { return d._hybridID; }); }
std::string RuntimeData::GoogleApplicationID() {
    return Field<std::string>([](const RuntimeData& d) { return d._googleApplicationID; });
}
std::string RuntimeData::GoogleWebclientID() {
    return Field<std::string>([](const RuntimeData& d) { return d._googleWebclientID; });
}

// Takes the first three dotted numbers of the engine version and drops the dots: "2021.3.16f1"
// gives "2021316", which CustomExpression turns into the code. A version without such a group
// gives none, and that is not cached.
std::optional<std::string> RuntimeData::RuntimeEngineVersion() {
    {
        std::lock_guard lock(S().mutex);
        if (S().engineCode && !S().engineCode->empty()) return S().engineCode;
    }
    static const std::regex three(R"(([0-9]+\.[0-9]+\.[0-9]+))");
    // Kept in a variable because the match results point into this string.
    const std::string version = engine::Application::engineVersion();
    std::smatch m;
    if (!std::regex_search(version, m, three)) return std::nullopt;
    std::string digits;
    for (char c : m[1].str())
        if (c != '.') digits += c;
    std::string code = CustomExpression(digits).ToString();
    // The lock was free during the work, so two threads may both compute the code; they store the
    // same value.
    std::lock_guard lock(S().mutex);
    S().engineCode = code;
    return code;
}

// Without a code this is "", and ResPathDefine then adds no version folder below its base.
std::string RuntimeData::LocalCustomResSubFolder() { return RuntimeEngineVersion().value_or(""); }

// A null instance makes the next use load the resource again. Paths that ResPathDefine has already
// built keep the old code until its own reset.
void RuntimeData::ResetForTests(std::shared_ptr<RuntimeData> instance) {
    std::lock_guard lock(S().mutex);
    S().instance = std::move(instance);
    S().engineCode.reset();
}
