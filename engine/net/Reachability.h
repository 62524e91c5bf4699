// The machine's network reachability, as the engine reports it to the game.
#pragma once

#include <optional>

namespace engine {

enum class NetworkReachability : int {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

// Any thread. Reads the interfaces each call: an interface that is up, not loopback and has an IPv4 or
// IPv6 address means the local area network; this machine has no carrier data network.
class Reachability {
public:
    static NetworkReachability InternetReachability();
    // Tests force an answer; none goes back to reading the interfaces.
    static void SetOverride(std::optional<NetworkReachability> value);
};

} // namespace engine
