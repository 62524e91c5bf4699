/*
 * Turns the different argument shapes of the Post methods into one string map, logs them and hands
 * the map to the current attribution SDK. PostDataTime builds a comma-joined text and goes through
 * PostData2, so the parsing and duplicate rules hold for it too. The time of the last timed event
 * lives in BaseDefine, not here.
 */
#include "host/platform/Tracker_AF.h"

#include "base/BaseDefine.h"
#include "base/Logger.h"
#include "engine/core/Errors.h"
#include "engine/core/Time.h"
#include "engine/sdk/AttributionSdk.h"

#include <charconv>
#include <vector>

namespace {
// Keeps empty pieces, so the result has at least one: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty piece.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The platform's default text of a single-precision number: the shortest text that reads back the same.
std::string FloatText(float v) {
    // The shortest form of a float fits well within 32 characters, so the result's error code is
    // not tested.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    for (auto& c : s)
        if (c == 'e') c = 'E';
    return s;
}

std::string MapText(const std::map<std::string, std::string>& m) {
    std::string s = "{";
    for (auto& [k, v] : m) {
        // A size above 1 means that an entry already follows the brace, so the first entry gets no
        // separator.
        if (s.size() > 1) s += ", ";
        s += k + ":" + v;
    }
    return s + "}";
}
} // namespace

void Tracker_AF::PostData(const std::string& name, const std::string& value) {
    Logger::Log("AppFlyer " + name + ":" + value);
    engine::sdk::IAttributionSdk::Current().sendEvent(name, {{"v", value}});
}

void Tracker_AF::PostData2(const std::string& name, const std::optional<std::string>& messages) {
    Logger::Log("AppFlyer " + name + ":" + messages.value_or(""));
    // Tested after the log line, so a call with none still leaves a trace before it raises.
    if (!messages) throw engine::ArgumentNullException("messages");
    auto pieces = Split(*messages, ',');
    std::map<std::string, std::string> values;
    // Written as k + 1 < size so that a last key without a value ends the loop: "a,1,b" sends only
    // a=1.
    for (size_t k = 0; k + 1 < pieces.size(); k += 2) {
        // emplace leaves an existing key untouched and reports false, which is how a duplicate is
        // found.
        if (!values.emplace(pieces[k], pieces[k + 1]).second)
            throw engine::ArgumentException("An item with the same key has already been added. Key: " + pieces[k]);
    }
    engine::sdk::IAttributionSdk::Current().sendEvent(name, values);
}

void Tracker_AF::PostData3(const std::string& name, const std::map<std::string, std::string>& messages) {
    Logger::Log("AppFlyer " + name + ":" + MapText(messages));
    engine::sdk::IAttributionSdk::Current().sendEvent(name, messages);
}

void Tracker_AF::PostRecharge(const std::string& eventName, const std::string& key, const std::string& value) {
    Logger::Log("AppFlyer " + key + ":" + value);
    engine::sdk::IAttributionSdk::Current().sendEvent(eventName, {{key, value}});
}

void Tracker_AF::PostDataTime(const std::string& eventName, const std::optional<std::string>& extData) {
    float now = static_cast<float>(engine::Time::realtimeSinceStartup());
    std::string text = "time," + FloatText(now - BaseDefine::AppsFlyerTrackingTime) + ",isFirst," +
                       (BaseDefine::FirstLoadGame ? "True" : "False");
    // Stored before the send, so the next interval starts here even if PostData2 raises.
    BaseDefine::AppsFlyerTrackingTime = now;
    // The extra text joins the same pair list, so a key "time" or "isFirst" in it counts as a
    // duplicate.
    if (extData) text += "," + *extData;
    PostData2(eventName, text);
}

void Tracker_AF::SetUserID(const std::string& id) { engine::sdk::IAttributionSdk::Current().setCustomerUserId(id); }
