/*
 * Loads the settings resource on first demand, checks each value against its form and publishes
 * one object for the process. Get and Set append to a list that is never trimmed and move a
 * current pointer, both under one mutex; ResetForTests clears just the pointer, so the next Get
 * loads again while earlier references still hold. FromJson does the checking through small
 * validator functions and touches none of this shared state.
 */
#include "base/BuildSettings.h"

#include "base/Base64.h"
#include "engine/core/Debug.h"
#include "engine/io/Resources.h"

#include <memory>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

namespace {

struct State {
    std::mutex mutex;
    const BuildSettings* current = nullptr;
    // Every settings object made in the process: a reference from Get() stays valid after a Set.
    std::vector<std::unique_ptr<BuildSettings>> all;
};

State& S() {
    static State s;
    return s;
}

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A set drops repeats, so the sizes agree only when no character occurs twice: "aba" gives 2
// against 3.
bool Distinct(const std::string& s) { return std::set<char>(s.begin(), s.end()).size() == s.size(); }

bool IsCipherKeyText(const std::string& s) {
    if (s.size() != 16) return false;
    for (char c : s)
        if (!IsAlnum(c)) return false;
    return true;
}

// 36 distinct characters drawn from the 36 allowed ones must use each of them, so a valid text is
// a permutation.
bool IsFakeKeyAlphabet(const std::string& s) {
    if (s.size() != 36 || !Distinct(s)) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool IsCodeMap(const std::string& s) {
    // 62 letters and digits less the five refused below leave 57, so length and distinctness
    // together force each one to appear.
    if (s.size() != 57 || !Distinct(s)) return false;
    for (char c : s)
        if (!IsAlnum(c) || c == 'l' || c == 'o' || c == 'O' || c == '0' || c == '1') return false;
    return true;
}

bool IsHost(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsAlnum(c) && c != '.' && c != '-') return false;
    return true;
}

// Padded Base64 takes 4 characters per started group of 3 bytes: 32 bytes make 11 groups, so 44
// characters, and 16 bytes make 6, so 24.
bool IsBase64Of(const std::string& s, size_t textLength, size_t bytes) {
    auto b = Base64::Decode(s);
    return s.size() == textLength && b && b->size() == bytes;
}

bool IsDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

BuildSettings::BuildSettings(Values values) : v_(std::move(values)) {}

BuildSettings BuildSettings::FromJson(const nlohmann::json& json, std::vector<std::string>* problems) {
    Values v;
    auto take = [&](const char* key, std::string& into, bool (*valid)(const std::string&)) {
        std::string text;
        // An absent key, a non-string value or a non-object leaves the text empty, which each
        // validator refuses, so all of them are reported like a malformed value.
        if (json.is_object() && json.contains(key) && json[key].is_string()) text = json[key].get<std::string>();
        if (valid(text)) {
            into = text;
        } else if (problems) {
            problems->push_back(key);
        }
    };
    take("stringCipherKey", v.stringCipherKey, IsCipherKeyText);
    take("fakeAuthKeyAlphabet", v.fakeAuthKeyAlphabet, IsFakeKeyAlphabet);
    take("codeMapAlphabet", v.codeMapAlphabet, IsCodeMap);
    take("defaultGameServerHost", v.defaultGameServerHost, IsHost);
    take("packageCipherKey", v.packageCipherKey, [](const std::string& s) { return IsBase64Of(s, 44, 32); });
    take("packageCipherIV", v.packageCipherIV, [](const std::string& s) { return IsBase64Of(s, 24, 16); });
    take("senderId", v.senderId, IsDigits);
    return BuildSettings(std::move(v));
}

const BuildSettings& BuildSettings::Get() {
    State& s = S();
    // Held through the load, so threads racing on the first call wait and then share one result.
    std::lock_guard lock(s.mutex);
    if (s.current) return *s.current;
    auto json = engine::Resources::LoadJson(ResourceName);
    std::vector<std::string> problems;
    BuildSettings loaded = FromJson(json ? *json : nlohmann::json(), &problems);
    if (!json) {
        engine::Debug::LogError("The build settings resource \"BuildSettings\" is missing or not JSON");
    } else if (!problems.empty()) {
        std::string names;
        for (auto& p : problems) names += (names.empty() ? "" : ", ") + p;
        engine::Debug::LogError("The build settings lack a valid " + names);
    }
    // Stored even when the load failed, so later calls return the empty values without trying or
    // logging again. The list may reallocate as it grows, but the objects behind its pointers stay
    // put.
    s.all.push_back(std::make_unique<BuildSettings>(std::move(loaded)));
    s.current = s.all.back().get();
    return *s.current;
}

void BuildSettings::Set(Values values) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.all.push_back(std::make_unique<BuildSettings>(std::move(values)));
    s.current = s.all.back().get();
}

void BuildSettings::ResetForTests() {
    std::lock_guard lock(S().mutex);
    S().current = nullptr;
}

std::optional<std::vector<uint8_t>> BuildSettings::PackageCipherKeyBytes() const { return Base64::Decode(v_.packageCipherKey); }

std::optional<std::vector<uint8_t>> BuildSettings::PackageCipherIVBytes() const { return Base64::Decode(v_.packageCipherIV); }
