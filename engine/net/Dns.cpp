/*
 * Wraps getaddrinfo and turns its answer into address texts in resolver order. The async form runs
 * the same blocking call on a pool thread and publishes the outcome through the lookup's done_
 * flag.
 */
#include "engine/net/Dns.h"

#include "engine/tasks/ThreadPool.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace engine {

DnsResult Dns::GetHostAddresses(const std::string& host) {
    DnsResult out;
    if (host.empty()) {
        out.Error = "Cannot resolve an empty host name";
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM; // one entry per address rather than one per socket type
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        out.Error = "Cannot resolve " + host + ": " + gai_strerror(rc);
        return out;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        IPAddress ip;
        if (a->ai_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
            ip.Family = AddressFamily::InterNetwork;
        } else if (a->ai_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text);
            ip.Family = AddressFamily::InterNetworkV6;
        } else {
            // Other families are dropped, so a look-up can succeed with no addresses; Ping::Send
            // tests for that as well as for Error.
            continue;
        }
        ip.Text = text;
        if (std::find(out.Addresses.begin(), out.Addresses.end(), ip) == out.Addresses.end())
            out.Addresses.push_back(std::move(ip));
    }
    freeaddrinfo(list);
    return out;
}

std::shared_ptr<DnsLookup> Dns::GetHostAddressesAsync(const std::string& host) {
    auto lookup = std::make_shared<DnsLookup>();
    // The lambda holds its own reference, so the lookup outlives a caller that drops it.
    ThreadPool::QueueIoWorkItem([lookup, host] {
        lookup->result_ = GetHostAddresses(host);
        // Must follow the write of result_: a reader that sees true through IsDone then also sees
        // the finished result.
        lookup->done_.store(true, std::memory_order_release);
    });
    return lookup;
}

} // namespace engine
