// The network errors that the game code reports, kept in memory for the process, with a header naming
// the link, the UTC time, the user, the client version, the device and the channel.
//
// Main thread only (no lock). ClearOldLog is the only way to empty it.
#pragma once

#include <string>
#include <vector>

class NetworkLogCollect {
public:
    NetworkLogCollect() = delete;

    enum class NetworkLinkType { SSO = 0, CDN = 1, SERVER = 2 };

    struct NetWorkErrorInfo {
        std::string commonHeader;
        std::string detailHeader;
        std::string url;
        std::string error;

        // commonHeader + "\nurl:" + url.
        std::string AbstractMsg() const;
        // commonHeader + " " + detailHeader + "\nurl:" + url + "\nerror:" + error.
        std::string DetailedMsg() const;
    };

    // `responseHeader` is not used: the detailed header always ends with " responseHeader: N/A".
    static void AddErrorLog(NetworkLinkType type, const std::string& errStr, const std::string& url,
                            const std::string& responseHeader = {});
    static std::string GetAbstractInfo();
    // The short entries, a line break, then the detailed entries.
    static std::string GetAllErrStr();
    // The live list itself, not a copy.
    static std::vector<NetWorkErrorInfo>& GetDetailErrors();
    static void ClearOldLog();

    // "M/d H:m:s.ffff" of a UTC time given as seconds and 100-nanosecond ticks within the second.
    static std::string FormatTime(int64_t unixSeconds, int64_t ticksInSecond);
    // The link type's name, or its number outside the enumeration.
    static std::string LinkTypeName(NetworkLinkType type);

private:
    static inline std::vector<NetWorkErrorInfo> _errors;
    static inline std::string _abstractInfo;
    static inline std::string _allInfo;
};
