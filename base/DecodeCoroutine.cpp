/*
 * Copies a file on a pool task while a routine waits for the finished flag. Both constructors fill
 * the shared state first and queue the task last, because the task may start at once and reads
 * that state. Given bytes are first written to a temporary file, which then serves as the source
 * of the same copy.
 */
#include "base/DecodeCoroutine.h"

#include "base/Logger.h"
#include "base/Utils.h"
#include "engine/tasks/ThreadPool.h"

#include <filesystem>

DecodeCoroutine::DecodeCoroutine(std::string inPath, std::string outPath) : state_(std::make_shared<State>()) {
    state_->inPath = std::move(inPath);
    state_->outPath = std::move(outPath);
    StartDecode();
}

DecodeCoroutine::DecodeCoroutine(std::vector<uint8_t> bytes, std::string outPath) : state_(std::make_shared<State>()) {
    state_->bytes = std::move(bytes);
    state_->outPath = std::move(outPath);
    StartDecode();
}

DecodeCoroutine::~DecodeCoroutine() = default;

std::mutex& DecodeCoroutine::LockObj() {
    static std::mutex m;
    return m;
}

void DecodeCoroutine::StartDecode() {
    // The task holds the state, so the copy finishes safely even when the waiting routine is gone.
    engine::ThreadPool::QueueIoWorkItem([s = state_] { Decode(*s); });
}

void DecodeCoroutine::Decode(State& s) {
    // Remembered here because bytes is reset below, while the removal of the temporary still
    // depends on it.
    const bool fromBytes = s.bytes.has_value();
    try {
        if (fromBytes) {
            s.inPath = s.outPath + "_@decode@";
            ZorvaHot::Utils::SaveByteArray(*s.bytes, s.inPath);
            s.bytes.reset(); // on disk now; the memory is not needed any more
        }
        {
            std::lock_guard lock(LockObj());
            int r = ZorvaHot::Utils::CopyFile(s.inPath, s.outPath);
            s.success = r == 1;
            if (r != 1) Logger::LogError("Error in decoding:" + std::to_string(r) + "  " + s.inPath);
        }
        if (fromBytes) std::filesystem::remove(s.inPath);
    } catch (const std::exception& e) {
        Logger::LogException(e);
    }
    // Also reached after a caught exception, so the waiting routine is released. If only the
    // removal of the temporary throws, success stays true.
    s.finished.store(true, std::memory_order_release);
}
