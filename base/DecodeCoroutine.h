// A wait object that copies a file, or writes bytes through a temporary file, on a pool task.
//
// The copy into the destination runs under one process-wide lock (LockObj), so copies from any number of
// decoders run one at a time; the temporary "<outPath>_@decode@" is written and deleted outside it.
// Success is written before finished, which is published with release order: a routine that sees
// KeepWaiting() false sees Success(). Made and waited on on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DecodeCoroutine {
public:
    // Queues the copy of inPath over outPath at once.
    DecodeCoroutine(std::string inPath, std::string outPath);
    // Queues the write of bytes to outPath (through the temporary) at once.
    DecodeCoroutine(std::vector<uint8_t> bytes, std::string outPath);
    ~DecodeCoroutine();
    DecodeCoroutine(const DecodeCoroutine&) = delete;
    DecodeCoroutine& operator=(const DecodeCoroutine&) = delete;

    // The wait test: true until the copy has finished (also when it failed).
    bool KeepWaiting() const { return !state_->finished.load(std::memory_order_acquire); }
    // The result; meaningful once finished.
    bool Success() const { return state_->success; }

    static std::mutex& LockObj();

private:
    struct State {
        std::optional<std::vector<uint8_t>> bytes;
        std::string inPath;
        std::string outPath;
        bool success = false;
        std::atomic<bool> finished{false};
    };
    static void Decode(State& s);
    // Queues the copy once more (nothing calls it).
    void StartDecode();
    std::shared_ptr<State> state_;
};
