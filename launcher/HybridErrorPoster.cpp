#include "launcher/HybridErrorPoster.h"

#include "base/BaseDefine.h"
#include "base/RuntimeData.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/io/Application.h"
#include "launcher/HybridWebDataPoster.h"
#include "launcher/SSOTesterHttpWebRequest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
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

// The first `keep` bytes of `text` (not ending inside a UTF-8 sequence), then a note of the cut.
std::string CutText(const std::string& text, size_t keep) {
    size_t n = std::min(keep, text.size());
    for (int back = 0; back < 3 && n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80;
         ++back)
        --n;
    return text.substr(0, n) + "...[cut, " + std::to_string(text.size()) + " bytes in all]";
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

        const std::string channel = RuntimeData::Channel(), deviceId = BaseDefine::GetDeviceId(),
                          version = RuntimeData::Version();
        auto build = [&] {
            engine::WebForm form;
            form.AddField("ch", channel);
            form.AddField("d_id", deviceId);
            form.AddField("d_m", device.deviceModel);
            form.AddField("c_v", version);
            form.AddField("e_t", report.ToJson());
            form.AddField("t", std::to_string(type));
            form.AddField("l_u", SafeString(userID));
            return form;
        };
        engine::WebForm form = build();
        auto fits = [&form] { return form.Encode().size() <= _MAX_REPORT_BYTES; };
        if (fits()) return form;
        // Too long (every CDN root in the extension, say): the extension is cut to fit, and when even
        // its note alone is too much, the error text as well. Encoding never shrinks a text, so no more
        // than the bound of either can fit.
        for (std::string JsonObject::*text : {&JsonObject::x, &JsonObject::e}) {
            const std::string whole = std::move(report.*text);
            auto cutTo = [&](size_t keep) {
                report.*text = CutText(whole, keep);
                form = build();
                return fits();
            };
            if (!cutTo(0)) continue;
            size_t lo = 0,
                   hi = std::min(whole.size(), _MAX_REPORT_BYTES); // the longest that fits is in [lo, hi]
            while (lo < hi) {
                const size_t mid = lo + (hi - lo + 1) / 2;
                if (cutTo(mid))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            cutTo(lo);
            return form;
        }
        return std::nullopt; // the report's own fields alone pass the bound
    } catch (...) {
        return std::nullopt;
    }
}

void HybridErrorPoster::PostError(int32_t type, const std::optional<std::string>& userID,
                                  const std::optional<std::string>& error,
                                  const std::optional<std::string>& errorExtend) {
    try {
        auto form = FillinForm(type, userID, error, errorExtend);
        if (form) Instance()->Enqueue(std::move(*form));
    } catch (...) {
        // A report that cannot be queued is dropped; the caller goes on.
    }
}

void HybridErrorPoster::Enqueue(engine::WebForm form) {
    const size_t bytes = form.Encode().size();
    _forms.push_back({std::move(form), bytes});
    _queuedBytes += bytes;
    while (!_forms.empty() && (_forms.size() > _MAX_QUEUED_FORMS || _queuedBytes > _MAX_QUEUED_BYTES)) {
        _queuedBytes -= _forms.front().bytes;
        _forms.pop_front();
    }
}

engine::WebForm HybridErrorPoster::Dequeue() {
    Queued front = std::move(_forms.front());
    _forms.pop_front();
    _queuedBytes -= front.bytes;
    return std::move(front.form);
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
            engine::WebForm form = Dequeue();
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
                        current = (current + 1) % urls.size();
                        url = urls[current] + Endpoint;
                    }
                    try {
                        Enqueue(std::move(form));
                    } catch (...) {
                        // out of memory: the form is dropped, the service goes on
                    }
                }
            }
        }
        co_await engine::WaitForSeconds(_WAIT);
        if (_forms.empty() && _destroyOnFinish) {
            engine::Object::Destroy(gameObject());
            co_return;
        }
    }
}

} // namespace ZorvaHybrid
