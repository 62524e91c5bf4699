// One ICMP echo to a host, with the status codes and names the platform's ping reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

enum class PingStatus : int {
    Unknown = -1,
    Success = 0,
    DestinationNetworkUnreachable = 11002,
    DestinationHostUnreachable = 11003,
    DestinationProtocolUnreachable = 11004,
    DestinationPortUnreachable = 11005,
    NoResources = 11006,
    BadOption = 11007,
    HardwareError = 11008,
    PacketTooBig = 11009,
    TimedOut = 11010,
    BadRoute = 11012,
    TtlExpired = 11013,
    TtlReassemblyTimeExceeded = 11014,
    ParameterProblem = 11015,
    SourceQuench = 11016,
    BadDestination = 11018,
    DestinationUnreachable = 11040,
    TimeExceeded = 11041,
    BadHeader = 11042,
    UnrecognizedNextHeader = 11043,
    IcmpError = 11044,
    DestinationScopeMismatch = 11045,
};

// The status's name ("Success", "TimedOut", ...); the number as text for a value outside the list.
std::string ToString(PingStatus status);

struct PingReply {
    PingStatus Status = PingStatus::Unknown;
    // Milliseconds from send to answer; 0 unless Status is Success.
    int64_t RoundtripTime = 0;
    // The address that was pinged.
    std::string Address;
};

struct PingResult {
    // None when the echo could not be sent; Error then says why.
    std::optional<PingReply> Reply;
    std::optional<std::string> Error;
};

class Ping {
public:
    // Blocks (run it on the pool) until the answer, an ICMP error, or `timeoutMs` milliseconds. The host is
    // resolved first (its first address is pinged). Uses an unprivileged ICMP datagram socket where the
    // kernel allows one (net.ipv4.ping_group_range), else a raw ICMP socket where the process may open
    // one; when neither can be made, Error says so. An answer that does not come in time is a reply
    // with TimedOut.
    static PingResult Send(const std::string& host, int timeoutMs);
};

} // namespace engine
