// The ping tester: the host taken from the URL, the outcome of each echo status, and a loopback echo (or the
// failure where no ping can be sent).
#include "launcher/PingTest.h"

#include "engine/core/Clock.h"
#include "engine/tasks/PoolTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ZorvaHybrid;

namespace {

// Polls in real time, about a millisecond apart, whatever the manual clock says. The last call
// after the loop catches a condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

TEST(PingTestTest, HostIsTheTextBetweenSchemeAndPath) {
    // The port stays part of the host, the scheme may be missing or other than http, and
    // everything from the first slash after the host is dropped.
    struct Case {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://sso.example.com/api/ssoGetIP", "sso.example.com"},
        {"http://10.0.0.1:8080/", "10.0.0.1:8080"},
        {"sso.example.com", "sso.example.com"},
        {"sso.example.com/a/b", "sso.example.com"},
        {"ftp://host", "host"},
    };
    for (const auto& c : cases) EXPECT_EQ(PingTest::HostOf(c.url), c.host) << c.url;
}

TEST(PingTestTest, EachEchoStatusGivesItsOutcome) {
    using P = engine::PingStatus;
    // Unreachable and malformed destinations count as InvalidUrl, and expired times as Timeout.
    // Everything else is Error, including the last row, a number cast to the enum to stand for a
    // status the mapping does not know.
    const std::pair<P, TestStatus> table[] = {
        {P::Success, TestStatus::Success},
        {P::DestinationNetworkUnreachable, TestStatus::InvalidUrl},
        {P::DestinationHostUnreachable, TestStatus::InvalidUrl},
        {P::DestinationProtocolUnreachable, TestStatus::InvalidUrl},
        {P::DestinationPortUnreachable, TestStatus::InvalidUrl},
        {P::BadOption, TestStatus::InvalidUrl},
        {P::BadRoute, TestStatus::InvalidUrl},
        {P::BadDestination, TestStatus::InvalidUrl},
        {P::DestinationUnreachable, TestStatus::InvalidUrl},
        {P::BadHeader, TestStatus::InvalidUrl},
        {P::DestinationScopeMismatch, TestStatus::InvalidUrl},
        {P::TimedOut, TestStatus::Timeout},
        {P::TtlExpired, TestStatus::Timeout},
        {P::TtlReassemblyTimeExceeded, TestStatus::Timeout},
        {P::TimeExceeded, TestStatus::Timeout},
        {P::Unknown, TestStatus::Error},
        {P::NoResources, TestStatus::Error},
        {P::HardwareError, TestStatus::Error},
        {P::PacketTooBig, TestStatus::Error},
        {P::ParameterProblem, TestStatus::Error},
        {P::SourceQuench, TestStatus::Error},
        {P::UnrecognizedNextHeader, TestStatus::Error},
        {P::IcmpError, TestStatus::Error},
        {static_cast<P>(12345), TestStatus::Error},
    };
    for (const auto& [status, outcome] : table)
        EXPECT_EQ(PingTest::OutcomeOf(status), outcome) << engine::ToString(status);
}

TEST(PingTestTest, LoopbackEchoFinishesWithItsOwnCostOrTheSendFailure) {
    // The manual clock goes in before the run starts, so the run's window ends only when the test
    // advances it. The outcomes awaited below therefore come from the pings themselves.
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Clock::SetCurrent(clock);
    // Names under .invalid are reserved and never resolve, so the second tester fails on any
    // network.
    PingTest::Init(std::vector<std::string>{"http://127.0.0.1/", "http://no-such-host.invalid/"});
    PingTest::TestUrls();
    ASSERT_TRUE(WaitFor([] { return PingTest::AllFinished(); }));
    const auto& loop = *(*PingTest::Testers())[0];
    EXPECT_EQ(loop.Host(), "127.0.0.1");
    // Whether a ping may be sent depends on the machine, so both outcomes are accepted, each with
    // its own rules: a success carries no error, a failure must say why.
    if (loop.Status() == TestStatus::Success) {
        EXPECT_TRUE(loop.Passed());
        // A 3 ms echo, for instance, is stored as 30, so the remainder is 0.
        EXPECT_EQ(loop.TickCost() % 10, 0); // milliseconds times 10
        EXPECT_EQ(loop.Error(), std::nullopt);
    } else {
        // No ICMP socket on this machine: the engine says why.
        EXPECT_EQ(loop.Status(), TestStatus::Error);
        EXPECT_FALSE(loop.Error().value_or("").empty());
    }
    const auto& bad = *(*PingTest::Testers())[1];
    EXPECT_EQ(bad.Status(), TestStatus::Error);
    EXPECT_FALSE(bad.Passed());

    // The window's end finds every tester finished: the outcomes stay.
    clock->Advance(13);
    // 13 seconds lies beyond the 12-second window. The stop runs on a pool thread, so the end of
    // the run has to be awaited and cannot be read straight after the advance.
    ASSERT_TRUE(WaitFor([] { return !PingTest::Testing(); }));
    // This is the text a stop would have left. Its absence shows that the stop did not overwrite
    // an outcome already reached.
    EXPECT_NE(bad.Error(), "Stopped under DoStopTest command");
    // loop and bad refer to testers the framework holds, so neither may be used once Clear has
    // dropped them.
    PingTest::Clear();
    engine::Clock::SetCurrent(nullptr);
}

} // namespace
