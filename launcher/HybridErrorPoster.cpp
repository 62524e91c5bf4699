/*
 * Queues error reports as web forms and posts them one at a time to servers that have passed the
 * SSO test. PostError builds a form and appends it to the queue of a single scene object;
 * PostLoop, started by StartService, takes forms from the front and returns failed ones to the
 * back. Reports may be queued before any server has passed, as they wait there. Finished() lets
 * the loop drain the queue and then destroy the object.
 */
#include "launcher/HybridErrorPoster.h"

#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/io/Application.h"
#include "launcher/HybridWebDataPoster.h"
#include "launcher/SSOTesterHttpWebRequest.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace ZorvaHybrid {

namespace {

// The operating system's family as the engine names it.
std::string OsFamily() {
    using P = engine::RuntimePlatform;
    switch (engine::Application::platform()) {
    case P::WindowsPlayer:
    case P::WindowsEditor: return "Windows";
    case P::OSXPlayer:
    case P::OSXEditor: return "MacOSX";
    case P::LinuxPlayer:
    case P::LinuxEditor: return "Linux";
    // Platforms not listed above, Android among them, are reported as "Other".
    default: return "Other";
    }
}

std::string FloatText(float f) {
    char buf[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float, so
    // 0.1f becomes "0.1". It adds no terminating zero, hence the string is built up to r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

} // namespace

std::string HybridErrorPoster::JsonObject::DateText(std::chrono::system_clock::time_point utc) {
    const std::time_t t = std::chrono::system_clock::to_time_t(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(utc.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    char buf[40];
    // The fields are UTC and zero-padded to a fixed width, so 42 milliseconds are written as "042"
    // and the texts sort in time order.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d-%02d-%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

std::string HybridErrorPoster::JsonObject::ToJson() const {
    // Written by hand to keep the member order and the float's shortest form. Invalid UTF-8 in a text
    // (a server's or a file's bytes in an error text) becomes U+FFFD rather than losing the report.
    auto text = [](const std::string& v) {
        // dump also adds the quotes and escapes the content, which is what lets the pieces below
        // be joined as plain text.
        return nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    return "{\"d\":" + text(d) + ",\"e\":" + text(e) + ",\"x\":" + text(x) + ",\"h\":" + text(h) +
           ",\"s\":" + text(s) + ",\"t\":" + FloatText(t) + "}";
}

HybridErrorPoster* HybridErrorPoster::Instance() {
    if (auto* p = _instance.get()) return p;
    auto* go = engine::GameObject::Create("HybridErrorPoster");
    // The object has to outlive scene changes, because the queue and the running loop belong to
    // it.
    engine::Object::DontDestroyOnLoad(go);
    auto* poster = go->AddComponent<HybridErrorPoster>();
    _instance = poster;
    return poster;
}

std::optional<engine::WebForm> HybridErrorPoster::FillinForm(int32_t type, const std::optional<std::string>& userID,
                                                             const std::optional<std::string>& error,
                                                             const std::optional<std::string>& errorExtend) {
    try {
        const auto device = engine::Application::device();
        JsonObject report;
        report.d = JsonObject::DateText(std::chrono::system_clock::now());
        report.e = SafeString(error);
        report.x = SafeString(errorExtend);
        report.h = RuntimeData::HybridID();
        report.s = device.operatingSystem + "@@" + OsFamily();
        report.t = static_cast<float>(engine::Time::realtimeSinceStartup());

        engine::WebForm form;
        form.AddField("ch", RuntimeData::Channel());
        form.AddField("d_id", BaseDefine::GetDeviceId());
        form.AddField("d_m", device.deviceModel);
        form.AddField("c_v", RuntimeData::Version());
        form.AddField("e_t", report.ToJson());
        form.AddField("t", std::to_string(type));
        form.AddField("l_u", SafeString(userID));
        return form;
    } catch (...) {
        // A failure while gathering any field gives no form, and PostError then queues nothing, so
        // reporting an error does not raise another one in the caller.
        return std::nullopt;
    }
}

void HybridErrorPoster::PostError(int32_t type, const std::optional<std::string>& userID,
                                  const std::optional<std::string>& error,
                                  const std::optional<std::string>& errorExtend) {
    try {
        // The form is filled now, not when it is posted, so its date and running time describe the
        // moment of the error even if it waits long in the queue.
        auto form = FillinForm(type, userID, error, errorExtend);
        if (form) Instance()->_forms.push_back(std::move(*form));
    } catch (...) {
        // A report that cannot be queued is dropped; the caller goes on.
    }
}

void HybridErrorPoster::StartService() {
    auto* poster = Instance();
    poster->StartCoroutine(poster->PostLoop());
}

void HybridErrorPoster::Finished() {
    Instance()->_destroyOnFinish = true;
    // Dropping the reference does not stop the old object, whose loop runs on until its queue is
    // empty. A later Instance() call creates a new poster with its own queue.
    _instance.reset();
}

engine::Routine HybridErrorPoster::PostLoop() {
    co_await engine::WaitUntil([] { return SSOTesterHttpWebRequest::AnyPassed(); });

    // The URLs that had passed by now, kept for this routine's whole life.
    std::vector<std::string> urls;
    const auto all = RuntimeData::ServerSSOUrls();
    for (int32_t i : SSOTesterHttpWebRequest::PassedCollection())
        if (static_cast<size_t>(i) < all.size()) urls.push_back(all[static_cast<size_t>(i)]);
    if (urls.empty()) co_return; // the settings asset changed under the run
    size_t current = 0;
    std::string url = urls[current] + Endpoint;

    for (;;) {
        if (!_forms.empty()) {
            // The form leaves the queue before the wait below, since PostError may append to the
            // queue while the post is running.
            engine::WebForm form = std::move(_forms.front());
            _forms.pop_front();
            std::shared_ptr<HybridWebDataPoster> post;
            try {
                post = std::make_shared<HybridWebDataPoster>(url, form, 3, 10.0f, /*checkInput=*/true,
                                                            _MAX_ANSWER_BYTES);
            } catch (...) {
                post.reset(); // a post that cannot be set up drops its form
            }
            if (post) {
                co_await post->Operation();
                if (!post->Success()) {
                    if (MovesToNextUrl(post->ResultCode())) {
                        // The step wraps round: with three URLs, index 2 goes to (2 + 1) % 3 = 0,
                        // and a single URL follows itself. Failures whose code does not ask for a
                        // move retry the same URL.
                        current = (current + 1) % urls.size();
                        url = urls[current] + Endpoint;
                    }
                    // A failed form goes to the back so that it does not hold up the others: with
                    // A and B queued, a failed A leaves B, A.
                    _forms.push_back(std::move(form));
                }
            }
        }
        // The pause comes on every pass, so it spaces out posts as well as looks at an empty
        // queue. Testing for the end after it catches reports added meanwhile, and a form put back
        // postpones the destruction.
        co_await engine::WaitForSeconds(_WAIT);
        if (_forms.empty() && _destroyOnFinish) {
            engine::Object::Destroy(gameObject());
            co_return;
        }
    }
}

} // namespace ZorvaHybrid
