// Name resolution: the addresses of a host, blocking or as an operation a routine can wait on.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class AddressFamily : int { InterNetwork = 2, InterNetworkV6 = 23 };

struct IPAddress {
    AddressFamily Family = AddressFamily::InterNetwork;
    std::string Text; // "127.0.0.1", "::1"
    bool operator==(const IPAddress&) const = default;
};

struct DnsResult {
    // In the resolver's order, without repeats; empty on failure.
    std::vector<IPAddress> Addresses;
    // None on success; else the resolver's message (a name that does not resolve, an empty host).
    std::optional<std::string> Error;
};

// A look-up under way on a pool thread. IsDone() may be read from any thread; Result() once it is true.
class DnsLookup {
public:
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    const DnsResult& Result() const { return result_; }

private:
    friend class Dns;
    DnsResult result_;
    std::atomic<bool> done_{false};
};

class Dns {
public:
    // Blocks until the resolver answers. A numeric address gives itself.
    static DnsResult GetHostAddresses(const std::string& host);
    // Starts the look-up on a pool thread; a routine can co_await the returned operation.
    static std::shared_ptr<DnsLookup> GetHostAddressesAsync(const std::string& host);
};

} // namespace engine
