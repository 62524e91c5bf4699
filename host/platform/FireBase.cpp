/*
 * Checks the Firebase dependencies asynchronously and records success in an atomic flag. A failed
 * first check starts one fix, and a completed fix starts a second check.
 */
#include "host/platform/FireBase.h"

#include "engine/core/Debug.h"
#include "engine/sdk/FirebaseSdk.h"

#include <exception>
#include <string>

void FireBase::Initialize() { CheckDependencies(/*fix=*/true); }

void FireBase::CheckDependencies(bool fix) {
    // The flag is captured by value, because the continuation can run after CheckDependencies has
    // returned.
    engine::sdk::IFirebaseSdk::Current()->CheckAndFixDependenciesAsync([fix](engine::sdk::DependencyStatus status) {
        // Runs on a pool thread.
        if (status == engine::sdk::DependencyStatus::Available) support_.store(true, std::memory_order_release);
        else engine::Debug::Log(std::string("CheckDependencies Status: ") + engine::sdk::ToString(status));
        // Tests the shared flag, not this status, so an earlier success also prevents a fix.
        bool support = Support();
        engine::Debug::Log(std::string("CheckDependencies: ") + (support ? "True" : "False"));
        if (support || !fix) return;
        try {
            engine::sdk::IFirebaseSdk::Current()->FixDependenciesAsync([](bool completed) {
                // Passing false ends the chain: a second failure is logged and not fixed again.
                if (completed) CheckDependencies(/*fix=*/false);
                else engine::Debug::Log("FixDependenciesAsync task not completed");
            });
        } catch (const std::exception& e) {
            // The platform's stack trace is not available here; the message stands in for it.
            engine::Debug::LogError(std::string("FixDependenciesAsync exception: ") + e.what() + "-");
        }
    });
}
