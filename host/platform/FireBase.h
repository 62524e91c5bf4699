// The Firebase dependency check at start-up, with one fix attempt.
//
// The check's continuations run on pool threads; Support is an atomic flag the main thread may read.
#pragma once

#include <atomic>

class FireBase {
public:
    FireBase() = delete;
    // Starts the check (fix allowed); returns at once.
    static void Initialize();
    // True once a check reported the dependencies available.
    static bool Support() { return support_.load(std::memory_order_acquire); }

    // Back to false, for tests.
    static void ResetForTests() { support_.store(false, std::memory_order_release); }

private:
    static void CheckDependencies(bool fix);
    static inline std::atomic<bool> support_{false};
};
