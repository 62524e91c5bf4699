/*
 * Sends one ICMP echo request and waits for the matching reply, an ICMP error or the deadline.
 * Ping::Send resolves the host, opens a datagram ICMP socket or else a raw one, and builds the
 * packet by hand. An Exchange holding the same identifier and sequence then judges what arrives:
 * packets go through Classify, queued errors through ReadErrorQueue. Network outcomes, timeouts
 * included, come back in Reply; local failures such as having no socket come back in Error.
 */
#include "engine/net/Ping.h"

#include "engine/net/Dns.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by all Send calls of the process. On raw sockets concurrent pings carry the same
// identifier, so the sequence number alone tells their replies apart; after 65535 it wraps to 0.
std::atomic<uint16_t> g_sequence{1};

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) close(fd);
    }
};

// The Internet checksum: adds big-endian 16-bit words, pads an odd last byte with zero on the
// right, folds carries back into the low half and inverts. Words 0xffff and 0x0002 sum to 0x10001,
// which folds to 0x0002 and gives 0xfffd.
uint16_t Checksum(const uint8_t* p, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Type 3 codes are grouped by what could not be reached, so 1, 7, 10 and 12 all give
// DestinationHostUnreachable. For type 11, any code but 0 counts as a reassembly timeout.
PingStatus FromIcmp4(int type, int code) {
    switch (type) {
    case 3:
        switch (code) {
        case 0: case 6: case 9: case 11: return PingStatus::DestinationNetworkUnreachable;
        case 1: case 7: case 10: case 12: return PingStatus::DestinationHostUnreachable;
        case 2: return PingStatus::DestinationProtocolUnreachable;
        case 3: return PingStatus::DestinationPortUnreachable;
        case 4: return PingStatus::PacketTooBig;
        case 5: return PingStatus::BadRoute;
        default: return PingStatus::DestinationUnreachable;
        }
    case 4: return PingStatus::SourceQuench;
    case 11: return code == 0 ? PingStatus::TtlExpired : PingStatus::TtlReassemblyTimeExceeded;
    case 12: return PingStatus::ParameterProblem;
    default: return PingStatus::IcmpError;
    }
}

// ICMPv6 numbers its errors differently, so the IPv4 table cannot serve here: type 3 is time
// exceeded, not unreachable, and code 3 of the unreachable type means the address, not the port.
PingStatus FromIcmp6(int type, int code) {
    switch (type) {
    case 1:
        switch (code) {
        case 0: return PingStatus::DestinationNetworkUnreachable;
        case 2: return PingStatus::DestinationScopeMismatch;
        case 3: return PingStatus::DestinationHostUnreachable;
        case 4: return PingStatus::DestinationPortUnreachable;
        default: return PingStatus::DestinationUnreachable;
        }
    case 2: return PingStatus::PacketTooBig;
    case 3: return code == 0 ? PingStatus::TimeExceeded : PingStatus::TtlReassemblyTimeExceeded;
    case 4: return code == 1 ? PingStatus::UnrecognizedNextHeader : PingStatus::ParameterProblem;
    default: return PingStatus::IcmpError;
    }
}

// For errors that come with an errno but no ICMP type: a refused sendto, or a queue entry of
// another origin.
PingStatus FromErrno(int err) {
    switch (err) {
    case ENETUNREACH: return PingStatus::DestinationNetworkUnreachable;
    case EHOSTUNREACH: return PingStatus::DestinationHostUnreachable;
    case EMSGSIZE: return PingStatus::PacketTooBig;
    default: return PingStatus::IcmpError;
    }
}

// One echo exchange on an open socket.
class Exchange {
public:
    Exchange(int fd, bool v6, bool raw) : fd_(fd), v6_(v6), raw_(raw) {}

    // The ICMP message after any IP header; null when the packet is not for us.
    std::optional<PingStatus> Classify(const uint8_t* p, size_t n) const {
        if (raw_ && !v6_) { // raw IPv4 sockets see the IP header
            if (n < 20) return std::nullopt;
            // The low nibble counts 4-byte words: a first byte of 0x45 gives 5, a 20-byte header,
            // and options make it longer.
            size_t ihl = static_cast<size_t>(p[0] & 0x0f) * 4;
            if (n < ihl) return std::nullopt;
            p += ihl;
            n -= ihl;
        }
        if (n < 8) return std::nullopt;
        const int type = p[0], code = p[1];
        const int reply = v6_ ? 129 : 0;
        if (type == reply) return Ours(p) ? std::optional(PingStatus::Success) : std::nullopt;
        // Only raw sockets see ICMP errors as packets: the offending header follows the 8-byte error header.
        if (!raw_) return std::nullopt;
        const uint8_t* inner = p + 8;
        size_t innerLen = n - 8;
        if (!v6_) {
            // This also drops echo requests, such as our own when a raw socket pings the loopback
            // address.
            if (type != 3 && type != 4 && type != 11 && type != 12) return std::nullopt;
            if (innerLen < 20) return std::nullopt;
            size_t ihl = static_cast<size_t>(inner[0] & 0x0f) * 4;
            // The quoted packet must be ICMP (byte 9) and include its first 8 bytes, whose
            // identifier and sequence tie the error to this ping. With a 20-byte header, innerLen
            // must be at least 28.
            if (innerLen < ihl + 8 || inner[9] != IPPROTO_ICMP) return std::nullopt;
            return Ours(inner + ihl) ? std::optional(FromIcmp4(type, code)) : std::nullopt;
        }
        // The IPv6 header is a fixed 40 bytes with the next-header value at byte 6, so no length
        // is computed. A quoted packet with extension headers does not match.
        if (type < 1 || type > 4 || innerLen < 40 + 8 || inner[6] != IPPROTO_ICMPV6) return std::nullopt;
        return Ours(inner + 40) ? std::optional(FromIcmp6(type, code)) : std::nullopt;
    }

    // A datagram socket reports ICMP errors through its error queue.
    std::optional<PingStatus> ReadErrorQueue() const {
        uint8_t data[512];
        uint8_t control[512];
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (recvmsg(fd_, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return std::nullopt;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            bool isErr = (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                         (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR);
            if (!isErr) continue;
            sock_extended_err err;
            // Copied out because CMSG_DATA need not be aligned for the struct.
            std::memcpy(&err, CMSG_DATA(c), sizeof err);
            if (err.ee_origin == SO_EE_ORIGIN_ICMP) return FromIcmp4(err.ee_type, err.ee_code);
            if (err.ee_origin == SO_EE_ORIGIN_ICMP6) return FromIcmp6(err.ee_type, err.ee_code);
            return FromErrno(static_cast<int>(err.ee_errno));
        }
        return std::nullopt;
    }

    uint16_t id = 0;
    uint16_t sequence = 0;

private:
    // A datagram socket's kernel sets and filters the identifier itself; only raw sockets must check it.
    bool Ours(const uint8_t* icmp) const {
        return Read16(icmp + 6) == sequence && (!raw_ || Read16(icmp + 4) == id);
    }

    int fd_;
    bool v6_;
    bool raw_;
};

} // namespace

std::string ToString(PingStatus status) {
    switch (status) {
    case PingStatus::Unknown: return "Unknown";
    case PingStatus::Success: return "Success";
    case PingStatus::DestinationNetworkUnreachable: return "DestinationNetworkUnreachable";
    case PingStatus::DestinationHostUnreachable: return "DestinationHostUnreachable";
    case PingStatus::DestinationProtocolUnreachable: return "DestinationProtocolUnreachable";
    case PingStatus::DestinationPortUnreachable: return "DestinationPortUnreachable";
    case PingStatus::NoResources: return "NoResources";
    case PingStatus::BadOption: return "BadOption";
    case PingStatus::HardwareError: return "HardwareError";
    case PingStatus::PacketTooBig: return "PacketTooBig";
    case PingStatus::TimedOut: return "TimedOut";
    case PingStatus::BadRoute: return "BadRoute";
    case PingStatus::TtlExpired: return "TtlExpired";
    case PingStatus::TtlReassemblyTimeExceeded: return "TtlReassemblyTimeExceeded";
    case PingStatus::ParameterProblem: return "ParameterProblem";
    case PingStatus::SourceQuench: return "SourceQuench";
    case PingStatus::BadDestination: return "BadDestination";
    case PingStatus::DestinationUnreachable: return "DestinationUnreachable";
    case PingStatus::TimeExceeded: return "TimeExceeded";
    case PingStatus::BadHeader: return "BadHeader";
    case PingStatus::UnrecognizedNextHeader: return "UnrecognizedNextHeader";
    case PingStatus::IcmpError: return "IcmpError";
    case PingStatus::DestinationScopeMismatch: return "DestinationScopeMismatch";
    }
    // Reached only by a value without a case, which prints as its decimal number.
    return std::to_string(static_cast<int>(status));
}

PingResult Ping::Send(const std::string& host, int timeoutMs) {
    PingResult out;
    DnsResult dns = Dns::GetHostAddresses(host);
    if (dns.Error || dns.Addresses.empty()) {
        out.Error = dns.Error ? *dns.Error : "Cannot resolve " + host;
        return out;
    }
    // Only the first address is tried; if it is unreachable, that is the result even when the host
    // has others.
    const IPAddress& address = dns.Addresses.front();
    const bool v6 = address.Family == AddressFamily::InterNetworkV6;

    sockaddr_storage target{};
    socklen_t targetLen = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&target);
        a->sin6_family = AF_INET6;
        inet_pton(AF_INET6, address.Text.c_str(), &a->sin6_addr);
        targetLen = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&target);
        a->sin_family = AF_INET;
        inet_pton(AF_INET, address.Text.c_str(), &a->sin_addr);
        targetLen = sizeof(sockaddr_in);
    }

    const int family = v6 ? AF_INET6 : AF_INET;
    const int protocol = v6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
    Socket sock;
    bool raw = false;
    // Tried first because it needs only a group inside ping_group_range, while a raw socket needs
    // CAP_NET_RAW.
    sock.fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (sock.fd < 0) {
        const int dgramErr = errno;
        sock.fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
        raw = true;
        if (sock.fd < 0) {
            out.Error = std::string("Cannot open an ICMP socket: ") + std::strerror(dgramErr) +
                        " (this process's group is outside net.ipv4.ping_group_range and it may not open raw sockets)";
            return out;
        }
    }
    // Without this option a datagram socket would not queue ICMP errors, and an unreachable host
    // would end as TimedOut.
    int on = 1;
    if (v6) setsockopt(sock.fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on);
    else setsockopt(sock.fd, SOL_IP, IP_RECVERR, &on, sizeof on);

    Exchange ex(sock.fd, v6, raw);
    ex.id = static_cast<uint16_t>(getpid());
    ex.sequence = g_sequence.fetch_add(1);

    uint8_t packet[8 + 32] = {};
    packet[0] = v6 ? 128 : 8; // echo request
    packet[4] = static_cast<uint8_t>(ex.id >> 8);
    packet[5] = static_cast<uint8_t>(ex.id);
    packet[6] = static_cast<uint8_t>(ex.sequence >> 8);
    packet[7] = static_cast<uint8_t>(ex.sequence);
    for (size_t i = 8; i < sizeof packet; ++i) packet[i] = static_cast<uint8_t>('a' + (i - 8) % 23);
    if (!v6) { // the kernel sums ICMPv6 itself
        // Bytes 2 and 3 are still zero here, as the sum requires; it has to be computed after
        // every other field is set.
        uint16_t sum = Checksum(packet, sizeof packet);
        packet[2] = static_cast<uint8_t>(sum >> 8);
        packet[3] = static_cast<uint8_t>(sum);
    }

    PingReply reply;
    reply.Address = address.Text;
    // The clock starts after the name look-up, so timeoutMs does not bound the resolver. With a
    // timeout of zero or less the request is still sent, but the loop ends as TimedOut before
    // reading anything.
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    if (sendto(sock.fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&target), targetLen) < 0) {
        int err = errno;
        // Having no route is an answer about the host and becomes a Reply with a status; any other
        // errno goes to Error.
        if (err != ENETUNREACH && err != EHOSTUNREACH) {
            out.Error = std::string("Cannot send the echo request: ") + std::strerror(err);
            return out;
        }
        reply.Status = FromErrno(err);
        out.Reply = reply;
        return out;
    }

    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) {
            reply.Status = PingStatus::TimedOut;
            break;
        }
        pollfd p{sock.fd, POLLIN, 0};
        // Rounded up: with 0.4 ms left, a truncated wait of 0 would make poll return at once and
        // the loop spin until the deadline.
        int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        int n = poll(&p, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.Error = std::string("Cannot wait for the echo reply: ") + std::strerror(errno);
            return out;
        }
        if (n == 0) continue;
        // poll reports POLLERR even though only POLLIN was asked for. If the queue yields no
        // status, control falls through to the read below.
        if (p.revents & POLLERR) {
            if (auto status = ex.ReadErrorQueue()) {
                reply.Status = *status;
                break;
            }
        }
        if (p.revents & POLLIN) {
            uint8_t buf[1500];
            ssize_t got = recv(sock.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got <= 0) continue;
            if (auto status = ex.Classify(buf, static_cast<size_t>(got))) {
                reply.Status = *status;
                // Whole milliseconds, cut down: 1.9 ms gives 1, and a reply in under 1 ms gives 0.
                // Other statuses leave the field at its default.
                if (*status == PingStatus::Success)
                    reply.RoundtripTime =
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                break;
            }
        }
    }
    out.Reply = reply;
    return out;
}

} // namespace engine
