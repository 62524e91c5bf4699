/*
 * Records network errors in three places at once: a list of entries, a short text and a detailed
 * text. AddErrorLog stamps an entry with the time, user, device, version and channel, then appends
 * it to all three. The getters read what has built up, and ClearOldLog empties the three together
 * so that they stay in step.
 */
#include "host/platform/NetworkLogCollect.h"

#include "base/RuntimeData.h"
#include "host/bridge/GlobalBridge.h"

#include <chrono>
#include <cstdio>
#include <ctime>

std::string NetworkLogCollect::NetWorkErrorInfo::AbstractMsg() const { return commonHeader + "\nurl:" + url; }

std::string NetworkLogCollect::NetWorkErrorInfo::DetailedMsg() const {
    return commonHeader + " " + detailHeader + "\nurl:" + url + "\nerror:" + error;
}

std::string NetworkLogCollect::LinkTypeName(NetworkLinkType type) {
    switch (type) {
    case NetworkLinkType::SSO: return "SSO";
    case NetworkLinkType::CDN: return "CDN";
    case NetworkLinkType::SERVER: return "SERVER";
    }
    return std::to_string(static_cast<int>(type));
}

std::string NetworkLogCollect::FormatTime(int64_t unixSeconds, int64_t ticksInSecond) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    // tm_mon counts from 0, hence the + 1. Dividing by 1000 leaves four decimals: 1234567 ticks
    // print as ".1234". The other fields are not padded, so a time can read "3/7 9:5:2.0012".
    std::snprintf(buf, sizeof buf, "%d/%d %d:%d:%d.%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, static_cast<int>(ticksInSecond / 1000));
    return buf;
}

void NetworkLogCollect::AddErrorLog(NetworkLinkType type, const std::string& errStr, const std::string& url,
                                    const std::string& responseHeader) {
    using namespace std::chrono;
    // One tick is 100 nanoseconds, so 10000000 make a second; the quotient and remainder below are
    // the two arguments of FormatTime.
    auto ticks = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(system_clock::now().time_since_epoch());
    int64_t seconds = ticks.count() / 10000000, inSecond = ticks.count() % 10000000;

    NetWorkErrorInfo info;
    info.commonHeader = "[" + LinkTypeName(type) + " " + FormatTime(seconds, inSecond) +
                        "] uid:" + GlobalBridge::BaseDefine_GetUserId() + " version:" + RuntimeData::Version();
    info.detailHeader = "did:" + GlobalBridge::BaseDefine_GetDeviceId() + " channel:" + RuntimeData::Channel() +
                        " responseHeader: N/A";
    info.url = url;
    info.error = errStr;
    // Both texts must be built before the entry is moved into the list, since the move leaves its
    // strings unspecified.
    _abstractInfo += info.AbstractMsg() + "\n";
    _allInfo += info.DetailedMsg() + "\n";
    _errors.push_back(std::move(info));
}

std::string NetworkLogCollect::GetAbstractInfo() { return _abstractInfo; }

std::string NetworkLogCollect::GetAllErrStr() { return _abstractInfo + "\n" + _allInfo; }

// Changes made through this reference do not reach the two texts.
std::vector<NetworkLogCollect::NetWorkErrorInfo>& NetworkLogCollect::GetDetailErrors() { return _errors; }

void NetworkLogCollect::ClearOldLog() {
    _errors.clear();
    _abstractInfo.clear();
    _allInfo.clear();
}
