#include "base/ParallelBlocks.h"

#include "engine/tasks/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Shared with the queued items, which may start after the call has returned: they then find no chunk left
// and never touch fn.
struct Split {
    size_t count = 0;
    size_t chunks = 0;
    const std::function<void(size_t, size_t)>* fn = nullptr;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;
    std::exception_ptr error;

    // Runs chunks until none is left.
    void Work() {
        for (size_t i; (i = next.fetch_add(1)) < chunks;) {
            std::exception_ptr failure;
            try {
                (*fn)(count * i / chunks, count * (i + 1) / chunks);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (failure && !error) error = failure;
            if (++done == chunks) finished.notify_all();
        }
    }
};

} // namespace

void ParallelBlocks(size_t count, size_t minChunk, const std::function<void(size_t, size_t)>& fn) {
    if (count == 0) return;
    int workers = 1, io = 1;
    engine::ThreadPool::GetMaxThreads(workers, io);
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min(cores, static_cast<size_t>(workers) + 1);
    // Several chunks per thread, taken in turn by whichever thread is free, so that a thread that starts
    // late (a busy machine) does not hold up the end.
    const size_t chunks = std::min(count / std::max<size_t>(minChunk, 1), 4 * threads);
    if (chunks <= 1 || threads <= 1) {
        fn(0, count);
        return;
    }
    auto split = std::make_shared<Split>();
    split->count = count;
    split->chunks = chunks;
    split->fn = &fn;
    for (size_t i = 1; i < std::min(threads, chunks); ++i)
        engine::ThreadPool::QueueUserWorkItem([split] { split->Work(); });
    split->Work();
    std::unique_lock lock(split->mutex);
    split->finished.wait(lock, [&] { return split->done == chunks; });
    if (split->error) std::rethrow_exception(split->error);
}
