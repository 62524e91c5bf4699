// The patch reader over the benchmark data of run.sh (ZORVA_BENCH_DATA, default /tmp/bench): the 64 MiB
// pair (old-64M.bin and p64.patch made by the bsdiff tool), a patch of one 64 MiB incompressible diff run
// (incompressible-64M.patch over the same old data), and two patches from the old data whose diff blocks
// are runs of zeros: to a copy with only its last 8 MiB changed (p64-last8.patch) and to itself
// (p64-same.patch). Over files as hybrid-pack reads them and in memory as the launcher does, with the diff
// block decoded on the pool or in sequence, and on the pool with every pool thread held busy (as when the
// launcher's apply itself runs on the pool). Named ApplyPatch/<case>_<file|memory>_<parallel|sequential|
// busy>; run.sh runs each alone to take its peak memory.
// And the manifest record's serializer.
#include "base/BSDiffPatch.h"
#include "base/BinarySerializer.h"
#include "base/HybridManifest.h"

#include "engine/tasks/ThreadPool.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace {

std::string DataDir() {
    const char* d = std::getenv("ZORVA_BENCH_DATA");
    return d ? d : "/tmp/bench";
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

enum class Source { File, Memory };

// Holds every thread of the engine's pool busy while it lives.
class BusyPool {
public:
    BusyPool() {
        int workers = 0, io = 0;
        engine::ThreadPool::GetMaxThreads(workers, io);
        std::unique_lock lock(m_);
        for (int i = 0; i < workers; ++i) { // one at a time: the pool makes a thread only when none is idle
            engine::ThreadPool::QueueUserWorkItem([this] {
                std::unique_lock lock(m_);
                ++busy_;
                cv_.notify_all();
                cv_.wait(lock, [this] { return released_; });
                --busy_;
                cv_.notify_all();
            });
            cv_.wait(lock, [&] { return busy_ == i + 1; });
        }
    }
    ~BusyPool() {
        std::unique_lock lock(m_);
        released_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int busy_ = 0;
    bool released_ = false;
};

enum class Pool { Free, Busy };

void ApplyPatch(benchmark::State& state, const char* patchName, Source source,
                BSDiffPatch::DiffDecoding decoding, Pool pool = Pool::Free) {
    std::string old = DataDir() + "/old-64M.bin", patch = DataDir() + "/" + patchName;
    if (!std::filesystem::exists(old) || !std::filesystem::exists(patch)) {
        state.SkipWithError("no benchmark data: run bench/formats/run.sh first");
        return;
    }
    std::string out = DataDir() + "/bench-apply.out";
    std::vector<uint8_t> oldBytes, patchBytes;
    if (source == Source::Memory) {
        oldBytes = ReadAll(old);
        patchBytes = ReadAll(patch);
    }
    std::optional<BusyPool> busy;
    if (pool == Pool::Busy) busy.emplace();
    for (auto _ : state) {
        if (source == Source::File) {
            FileStream in(old, FileStream::Mode::Read);
            FileStream o(out, FileStream::Mode::Create);
            BSDiffPatch::Apply(
                &in, [&] { return std::make_unique<FileStream>(patch, FileStream::Mode::Read); }, &o,
                decoding);
            o.Close();
        } else {
            MemoryStream in = MemoryStream::OverView(oldBytes);
            MemoryStream o;
            BSDiffPatch::Apply(
                &in, [&] { return std::make_unique<MemoryStream>(MemoryStream::OverView(patchBytes)); }, &o,
                decoding);
            benchmark::DoNotOptimize(o.Length());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(old)));
}

constexpr auto kParallel = BSDiffPatch::DiffDecoding::Parallel;
constexpr auto kSequential = BSDiffPatch::DiffDecoding::Sequential;
constexpr const char* kPair = "p64.patch";
constexpr const char* kIncompressible = "incompressible-64M.patch";
constexpr const char* kLast8 = "p64-last8.patch";
constexpr const char* kSame = "p64-same.patch";
#define ZORVA_APPLY(name, ...)                                                                               \
    BENCHMARK_CAPTURE(ApplyPatch, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()
ZORVA_APPLY(pair_file_parallel, kPair, Source::File, kParallel);
ZORVA_APPLY(pair_file_sequential, kPair, Source::File, kSequential);
ZORVA_APPLY(pair_memory_parallel, kPair, Source::Memory, kParallel);
ZORVA_APPLY(pair_memory_sequential, kPair, Source::Memory, kSequential);
ZORVA_APPLY(incompressible_file_parallel, kIncompressible, Source::File, kParallel);
ZORVA_APPLY(incompressible_file_sequential, kIncompressible, Source::File, kSequential);
ZORVA_APPLY(incompressible_memory_parallel, kIncompressible, Source::Memory, kParallel);
ZORVA_APPLY(incompressible_memory_sequential, kIncompressible, Source::Memory, kSequential);
ZORVA_APPLY(last8_file_parallel, kLast8, Source::File, kParallel);
ZORVA_APPLY(last8_file_sequential, kLast8, Source::File, kSequential);
ZORVA_APPLY(same_file_parallel, kSame, Source::File, kParallel);
ZORVA_APPLY(same_file_sequential, kSame, Source::File, kSequential);
ZORVA_APPLY(pair_file_busy, kPair, Source::File, kParallel, Pool::Busy);
ZORVA_APPLY(pair_memory_busy, kPair, Source::Memory, kParallel, Pool::Busy);
ZORVA_APPLY(incompressible_memory_busy, kIncompressible, Source::Memory, kParallel, Pool::Busy);

std::shared_ptr<ZorvaHybrid::HybridManifest> Manifest(int items) {
    std::vector<std::shared_ptr<ZorvaHybrid::HybridManifestItem>> meta, data;
    for (int i = 0; i < items; ++i) {
        meta.push_back(ZorvaHybrid::HybridManifestItem::Make(i * 100, 100));
        data.push_back(ZorvaHybrid::HybridManifestItem::Make(i * 1000, 1000));
    }
    return ZorvaHybrid::HybridManifest::Make(1 << 24, "0123456789ABCDEF0123456789ABCDEF", (1 << 24) + 16,
                                             "FEDCBA9876543210FEDCBA9876543210", 3, meta, data);
}

void BM_ManifestRoundTrip(benchmark::State& state) {
    auto m = Manifest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto bytes = ChangeList::BinarySerializer::ConvertToBytes(*m);
        auto back = ChangeList::BinarySerializer::ConvertFromBytes<ZorvaHybrid::HybridManifest>(*bytes);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_ManifestRoundTrip)->Arg(8)->Arg(1000);

} // namespace
