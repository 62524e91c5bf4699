// Work split over a range of independent blocks, run on the worker pool and the calling thread.
#pragma once

#include <cstddef>
#include <functional>

// Runs fn(begin, end) over [0, count) in chunks of at least minChunk blocks, on up to one thread per core,
// and returns when every chunk has run; the first exception a chunk raised is raised again here, after
// all of them have ended. The calling thread takes chunks too, so this finishes even when every pool
// thread is busy, also when called from a pool task. On a single core everything runs on the
// calling thread alone, and so does a range shorter than two chunks.
void ParallelBlocks(size_t count, size_t minChunk, const std::function<void(size_t begin, size_t end)>& fn);
