/*
 * Answers whether the machine has a network, either from a forced value kept in one process-wide
 * atomic or, when nothing is forced, by walking the system's interface list afresh. Only the
 * interfaces' state is looked at, so no packet is sent and a positive answer doesn't prove that a
 * remote host can be reached.
 */
#include "engine/net/Reachability.h"

#include <atomic>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace engine {
namespace {
// -1 means no override. The enum's values start at 0, so a forced NotReachable (0) still counts as
// forced.
std::atomic<int> g_override{-1};
} // namespace

NetworkReachability Reachability::InternetReachability() {
    int forced = g_override.load(std::memory_order_acquire);
    if (forced >= 0) return static_cast<NetworkReachability>(forced);

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool lan = false;
    for (ifaddrs* i = list; i && !lan; i = i->ifa_next) {
        // getifaddrs may list an interface with a null address.
        if (!i->ifa_addr) continue;
        int family = i->ifa_addr->sa_family;
        lan = (family == AF_INET || family == AF_INET6) && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return lan ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void Reachability::SetOverride(std::optional<NetworkReachability> value) {
    g_override.store(value ? static_cast<int>(*value) : -1, std::memory_order_release);
}

} // namespace engine
