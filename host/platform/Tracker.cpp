/*
 * Forwards attribution calls unchanged to Tracker_AF, which does the logging, the parsing and the
 * sending. Nothing is caught here, so its exceptions reach the caller.
 */
#include "host/platform/Tracker.h"

#include "host/platform/Tracker_AF.h"

void Tracker::PostAppsFlyerDataTime(const std::string& eventName, const std::optional<std::string>& extData) {
    Tracker_AF::PostDataTime(eventName, extData);
}
void Tracker::PostAppsFlyerData(const std::string& name, const std::string& value) {
    Tracker_AF::PostData(name, value);
}
// A none is passed on as none, not turned into an empty text, so Tracker_AF still raises
// engine::ArgumentNullException for it.
void Tracker::PostAppsFlyerData2(const std::string& name, const std::optional<std::string>& messages) {
    Tracker_AF::PostData2(name, messages);
}
void Tracker::PostAppsFlyerData3(const std::string& name, const std::map<std::string, std::string>& messages) {
    Tracker_AF::PostData3(name, messages);
}
void Tracker::PostAppsFlyerRecharge(const std::string& eventName, const std::string& key, const std::string& value) {
    Tracker_AF::PostRecharge(eventName, key, value);
}
void Tracker::SetAppsFlyerUserID(const std::string& id) { Tracker_AF::SetUserID(id); }
