/*
 * Exercises the network queries: reachability, name lookup and ping. They talk to the machine
 * itself, so no outside network is needed, and failures are expected as error values in the
 * results. The ping test first probes what the system allows, because opening an ICMP socket can
 * need special rights.
 */
#include "engine/net/Dns.h"
#include "engine/net/Ping.h"
#include "engine/net/Reachability.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace engine;

namespace {

TEST(ReachabilityTest, OverrideWinsUntilCleared) {
    for (auto forced : {NetworkReachability::NotReachable, NetworkReachability::ReachableViaCarrierDataNetwork,
                        NetworkReachability::ReachableViaLocalAreaNetwork}) {
        Reachability::SetOverride(forced);
        EXPECT_EQ(Reachability::InternetReachability(), forced);
    }
    // The override is static, so leaving it set would affect later tests in the same process.
    Reachability::SetOverride(std::nullopt);
    // This machine has no carrier network: the interfaces give one of the other two.
    EXPECT_NE(Reachability::InternetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
}

TEST(DnsTest, ResolvesAddressesWithTheirFamilies) {
    struct Case {
        std::string host;
        IPAddress expected;
    };
    const Case cases[] = {
        {"127.0.0.1", {AddressFamily::InterNetwork, "127.0.0.1"}},
        {"::1", {AddressFamily::InterNetworkV6, "::1"}},
    };
    for (const auto& c : cases) {
        DnsResult r = Dns::GetHostAddresses(c.host);
        EXPECT_FALSE(r.Error) << c.host;
        EXPECT_EQ(r.Addresses, std::vector<IPAddress>{c.expected}) << c.host;
    }
    // This name may give an IPv6 address as well, in varying order, so the list is searched, not
    // compared whole.
    DnsResult local = Dns::GetHostAddresses("localhost");
    EXPECT_NE(std::find(local.Addresses.begin(), local.Addresses.end(),
                        IPAddress{AddressFamily::InterNetwork, "127.0.0.1"}),
              local.Addresses.end());

    // An empty name must be reported as an error, with no addresses beside it.
    DnsResult empty = Dns::GetHostAddresses("");
    EXPECT_TRUE(empty.Error);
    EXPECT_TRUE(empty.Addresses.empty());
}

TEST(DnsTest, AsyncLookupCompletesOnThePool) {
    auto lookup = Dns::GetHostAddressesAsync("127.0.0.1");
    ASSERT_TRUE(nettest::WaitUntil([&] { return lookup->IsDone(); }));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(lookup->Result().Addresses, (std::vector<IPAddress>{{AddressFamily::InterNetwork, "127.0.0.1"}}));
}

TEST(PingTest, StatusNames) {
    EXPECT_EQ(ToString(PingStatus::Success), "Success");
    EXPECT_EQ(ToString(PingStatus::TimedOut), "TimedOut");
    EXPECT_EQ(ToString(PingStatus::DestinationHostUnreachable), "DestinationHostUnreachable");
    EXPECT_EQ(static_cast<int>(PingStatus::DestinationScopeMismatch), 11045);
    // A value without a name is printed as its number, so an unknown status is still readable in a
    // log.
    EXPECT_EQ(ToString(static_cast<PingStatus>(12345)), "12345");
}

// Tries the datagram kind first, which Linux can allow to ordinary users, then the raw kind, which
// needs privileges. The socket is closed at once; only the permission matters.
bool CanOpenIcmpSocket() {
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        int fd = socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

TEST(PingTest, LoopbackAnswers) {
    // Without the right to open a socket, the error path is checked before the test is skipped, so
    // that case is covered too.
    if (!CanOpenIcmpSocket()) {
        PingResult r = Ping::Send("127.0.0.1", 1000);
        EXPECT_FALSE(r.Reply);
        ASSERT_TRUE(r.Error);
        EXPECT_NE(r.Error->find("Cannot open an ICMP socket"), std::string::npos);
        GTEST_SKIP() << "no ICMP socket allowed here (net.ipv4.ping_group_range)";
    }
    PingResult r = Ping::Send("127.0.0.1", 2000);
    // Must be fatal, as the lines below dereference the reply.
    ASSERT_TRUE(r.Reply) << r.Error.value_or("");
    EXPECT_EQ(r.Reply->Status, PingStatus::Success);
    EXPECT_EQ(r.Reply->Address, "127.0.0.1");
    EXPECT_GE(r.Reply->RoundtripTime, 0);
    EXPECT_LT(r.Reply->RoundtripTime, 2000);
}

} // namespace
