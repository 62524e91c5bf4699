// Analytics events through the attribution SDK: each Post... writes one Logger line, then sends one event.
//
// Main thread only. Text parameters are keys and values joined by ","; a single value goes under "v".
#pragma once

#include <map>
#include <optional>
#include <string>

class Tracker_AF {
public:
    Tracker_AF() = delete;

    // `name` with {"v": value}.
    static void PostData(const std::string& name, const std::string& value);
    // `name` with the pairs of `messages` ("k1,v1,k2,v2"; a last unpaired piece is dropped). A key that
    // occurs twice raises engine::ArgumentException and none raises engine::ArgumentNullException; no
    // event is sent then.
    static void PostData2(const std::string& name, const std::optional<std::string>& messages);
    // `name` with the map unchanged.
    static void PostData3(const std::string& name, const std::map<std::string, std::string>& messages);
    // `eventName` with {key: value}.
    static void PostRecharge(const std::string& eventName, const std::string& key, const std::string& value);
    // PostData2 with "time,<seconds since the last timed event>,isFirst,<True|False>" and then
    // "," + extData when extData is given.
    static void PostDataTime(const std::string& eventName, const std::optional<std::string>& extData = std::nullopt);
    // Sets the SDK's customer user id; no event.
    static void SetUserID(const std::string& id);
};
