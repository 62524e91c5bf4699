/*
 * Sends one echo from a pool task and turns the reply into a test outcome. DoStartTest sets the
 * host and starts the task, and SendPing blocks there until the echo ends. Replies, errors and
 * stops meet in FinishTest, where the first outcome wins and OnFinish runs under the tester's
 * lock.
 */
#include "launcher/PingTest.h"

#include "engine/net/Ping.h"

#include <mutex>

namespace ZorvaHybrid {

TestStatus PingTest::OutcomeOf(engine::PingStatus s) {
    using P = engine::PingStatus;
    switch (s) {
    case P::Success:
        return TestStatus::Success;
    case P::DestinationNetworkUnreachable:
    case P::DestinationHostUnreachable:
    case P::DestinationProtocolUnreachable:
    case P::DestinationPortUnreachable:
    case P::BadOption:
    case P::BadRoute:
    case P::BadDestination:
    case P::DestinationUnreachable:
    case P::BadHeader:
    case P::DestinationScopeMismatch:
        return TestStatus::InvalidUrl;
    case P::TimedOut:
    case P::TtlExpired:
    case P::TtlReassemblyTimeExceeded:
    case P::TimeExceeded:
        return TestStatus::Timeout;
    default:
        return TestStatus::Error;
    }
}

std::string PingTest::HostOf(const std::string& url) {
    std::string host = url;
    if (auto p = host.find("://"); p != std::string::npos) host = host.substr(p + 3);
    if (auto p = host.find('/'); p != std::string::npos) host = host.substr(0, p);
    return host;
}

void PingTest::DoStartTest() {
    // StartTest has already turned away an absent or empty URL. The host is set before the task
    // starts, as SendPing reads it on another thread.
    host_ = HostOf(*Url());
    try {
        // The captured pointer keeps the tester alive until the echo has ended, even when Clear
        // drops the list.
        auto task = engine::Task<void>::Run([self = shared_from_this()] { self->SendPing(); }, /*io=*/true);
        std::lock_guard lock(Lock());
        // A quick task may have finished by now; OnFinish has then cleared the handle, and it must
        // not be stored again.
        if (!Finished()) _pingTask = std::move(task);
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(Lock());
            _pingTask.reset();
        }
        FinishTest(TestStatus::Error, std::string("Create task exception: ") + e.what(), std::nullopt);
    }
}

void PingTest::SendPing() {
    engine::PingResult r;
    try {
        r = engine::Ping::Send(host_, kTimeoutMs);
    } catch (const std::exception& e) {
        FinishTest(TestStatus::Error, std::string(e.what()), std::nullopt);
        return;
    }
    if (!r.Reply) {
        FinishTest(TestStatus::Error, r.Error.value_or("reply is null"), std::nullopt);
        return;
    }
    const TestStatus outcome = OutcomeOf(r.Reply->Status);
    if (outcome == TestStatus::Success) {
        // Held across FinishTest, which locks again (the mutex is recursive), so no other outcome
        // comes between setting the echo cost and using it.
        std::lock_guard lock(Lock());
        // An echo of 35 ms is stored as 350.
        echoTicks_ = r.Reply->RoundtripTime * 10;
        FinishTest(TestStatus::Success, std::nullopt, std::nullopt);
        echoTicks_.reset(); // when an earlier outcome won
        return;
    }
    FinishTest(outcome, engine::ToString(r.Reply->Status), std::nullopt);
}

// The echo itself is not cancelled; its later outcome is dropped by FinishTest.
void PingTest::DoStopTest() { FinishTest(TestStatus::Error, "Stopped under DoStopTest command", std::nullopt); }

void PingTest::OnFinish() {
    // The echo time replaces the time to the outcome before `Finished` is visible.
    if (echoTicks_) SetTickCost(*echoTicks_);
    echoTicks_.reset();
    _pingTask.reset();
}

} // namespace ZorvaHybrid
