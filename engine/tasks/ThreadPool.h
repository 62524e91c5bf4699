// The process's worker pool: worker threads and I/O threads, each capped, made on demand.
#pragma once

#include <functional>

namespace engine {

// Any thread may queue work. A queued item runs on a pool thread; an exception leaving it is written to
// the engine log. Threads are made when work waits and fewer than the cap exist, and live for the process.
class ThreadPool {
public:
    // Caps the threads (each at least 1). Returns false and changes nothing for a cap below 1.
    static bool SetMaxThreads(int workerThreads, int ioThreads);
    static void GetMaxThreads(int& workerThreads, int& ioThreads);
    static void QueueUserWorkItem(std::function<void()> work);
    // For blocking file and network work.
    static void QueueIoWorkItem(std::function<void()> work);
    // Whether the calling thread is a pool thread.
    static bool IsPoolThread();
};

} // namespace engine
