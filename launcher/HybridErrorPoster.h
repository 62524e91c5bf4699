// The error-report service: failure reports become web forms, queued and posted one at a time to the
// "ssoCBundleError" endpoint of an SSO server that passed the probe, in the background and across scene
// loads; a form that fails goes back to the end of the queue.
//
// Main thread only. The poster is made on first use and survives scene loads; each StartService starts one
// more posting routine on the current poster. Filling or queueing a report never raises.
//
// Reports and their queue are bounded, whatever the texts and however long the report server fails: one
// report's encoded form is at most _MAX_REPORT_BYTES (its extension text, then its error text, is cut to
// fit, ending with a note of the cut; a report whose other fields alone pass it is dropped), and the queue
// holds at most _MAX_QUEUED_FORMS forms of together _MAX_QUEUED_BYTES: past either, the front of the queue
// (the longest waiting; a form put back after a failed post counts from then) is dropped first.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/WebForm.h"
#include "engine/net/WebRequest.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace ZorvaHybrid {

class HybridErrorPoster : public engine::Behaviour {
public:
    // The report's `e_t` member, a JSON object with the members in this order.
    struct JsonObject {
        std::string d; // UTC "yyyy-MM-dd HH-mm-ss-fff"
        std::string e;
        std::string x;
        std::string h;
        std::string s;
        float t = 0;
        std::string ToJson() const;
        static std::string DateText(std::chrono::system_clock::time_point utc);
    };

    static constexpr double _WAIT = 0.5;
    static constexpr const char* Endpoint = "ssoCBundleError";

    // Fills a form and queues it on the current poster; a report that cannot be filled is dropped.
    static void PostError(int32_t type, const std::optional<std::string>& userID, const std::optional<std::string>& error,
                          const std::optional<std::string>& errorExtend);
    // Starts one more posting routine on the current poster.
    static void StartService();
    // Ends the current poster's service once its queue is empty and forgets it as the current poster.
    static void Finished();

    // A failed post of this result moves the posting to the next passed URL.
    static bool MovesToNextUrl(engine::WebRequestResult result) {
        return result == engine::WebRequestResult::ConnectionError || result == engine::WebRequestResult::ProtocolError;
    }

    // The most bytes of a server's answer to one report (the answer is not read; a longer one fails the
    // post as a data-processing error).
    static constexpr uint64_t _MAX_ANSWER_BYTES = 64 * 1024;

    // The most bytes of one report's encoded form (the body of its post).
    static constexpr size_t _MAX_REPORT_BYTES = 16 * 1024;
    // The most forms waiting to be posted, and the most bytes of their encoded forms together.
    static constexpr size_t _MAX_QUEUED_FORMS = 64;
    static constexpr size_t _MAX_QUEUED_BYTES = 512 * 1024;

    // The current poster without making one; null when there is none.
    static HybridErrorPoster* Current() { return _instance.get(); }
    size_t QueuedForms() const { return _forms.size(); }
    // The form waiting at `index` of the queue, the oldest at 0.
    const engine::WebForm& QueuedForm(size_t index) const { return _forms.at(index).form; }
    // Forgets the current poster (its object is left to the scene).
    static void ResetForTests() { _instance.reset(); }

private:
    static HybridErrorPoster* Instance();
    static std::optional<engine::WebForm> FillinForm(int32_t type, const std::optional<std::string>& userID,
                                                     const std::optional<std::string>& error,
                                                     const std::optional<std::string>& errorExtend);
    static std::string SafeString(const std::optional<std::string>& value) { return value.value_or(""); }
    engine::Routine PostLoop();
    // Queues a form at the back, then drops from the front while the queue is past its bounds.
    void Enqueue(engine::WebForm form);
    engine::WebForm Dequeue();

    static inline engine::Ref<HybridErrorPoster> _instance;
    struct Queued {
        engine::WebForm form;
        size_t bytes; // its encoded size
    };
    std::deque<Queued> _forms;
    size_t _queuedBytes = 0; // of the queued forms together
    bool _destroyOnFinish = false;
};

} // namespace ZorvaHybrid
