// The ping tester of one SSO URL: one ICMP echo to the URL's host. Its cost is the echo time
// (milliseconds times 10), so the fastest echo wins. Nothing in the launcher uses it; it is for the game
// code, with its own shared state.
#pragma once

#include "launcher/SSOTesterBase.h"

#include "engine/net/Ping.h"
#include "engine/tasks/Task.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ZorvaHybrid {

class PingTest : public SSOTesterBase<PingTest> {
public:
    PingTest() = default;

    std::string TesterName() const override { return "PingTest"; }
    // The host that the tester pings: the URL after the first "://", cut before the next "/".
    const std::string& Host() const { return host_; }
    static std::string HostOf(const std::string& url);

    static constexpr int kTimeoutMs = 10000;
    // The outcome of an echo that came back with this status.
    static TestStatus OutcomeOf(engine::PingStatus status);

protected:
    void DoStartTest() override;
    void DoStopTest() override;
    void OnFinish() override;

private:
    void SendPing();

    std::string host_;
    std::optional<engine::Task<void>> _pingTask;
    std::optional<int64_t> echoTicks_; // the measured echo cost, applied with the outcome
};

} // namespace ZorvaHybrid
