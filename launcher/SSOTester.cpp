/*
 * Turns the probe's JSON answer into a record and prints the record as one line of text.
 */
#include "launcher/SSOTester.h"

#include "launcher/HttpJsonFields.h"

namespace ZorvaHybrid {

std::string SSOTester::RespondObject::Print() const {
    // An absent ip prints the same as an empty one.
    return "action=" + std::to_string(action) + " succ=" + (succ ? "True" : "False") + " err=" + std::to_string(err) +
           " err_t=" + std::to_string(err_t) + " ip=" + ip.value_or("");
}

std::optional<SSOTester::RespondObject> SSOTester::RespondObject::FromJson(const std::string& text) {
    auto json = jsonfields::ParseObject(text);
    if (!json) return std::nullopt;
    // Starts from the defaults, so an empty JSON object still gives a record, with succ false.
    RespondObject r;
    jsonfields::Read(*json, "action", r.action);
    jsonfields::Read(*json, "succ", r.succ);
    jsonfields::Read(*json, "err", r.err);
    jsonfields::Read(*json, "err_t", r.err_t);
    jsonfields::Read(*json, "ip", r.ip);
    return r;
}

} // namespace ZorvaHybrid
