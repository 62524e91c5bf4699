// The patch reader over the benchmark data of run.sh (ZORVA_BENCH_DATA, default /tmp/bench): the 64 MiB
// pair (old-64M.bin and p64.patch made by the bsdiff tool) and a patch of one 64 MiB incompressible diff
// run (incompressible-64M.patch over the same old data); over files as hybrid-pack reads them and in
// memory as the launcher does, with the diff block decoded on the pool or in sequence. Named
// ApplyPatch/<case>_<file|memory>_<parallel|sequential>; run.sh runs each alone to take its peak memory.
// And the manifest record's serializer.
#include "base/BSDiffPatch.h"
#include "base/BinarySerializer.h"
#include "base/HybridManifest.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

void ApplyPatch(benchmark::State& state, const char* patchName, Source source,
                BSDiffPatch::DiffDecoding decoding) {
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
    for (auto _ : state) {
        if (source == Source::File) {
            FileStream in(old, FileStream::Mode::Read);
            FileStream o(out, FileStream::Mode::Create);
            BSDiffPatch::Apply(
                &in, [&] { return std::make_unique<FileStream>(patch, FileStream::Mode::Read); }, &o, decoding);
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
#define ZORVA_APPLY(name, ...) \
    BENCHMARK_CAPTURE(ApplyPatch, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()
ZORVA_APPLY(pair_file_parallel, kPair, Source::File, kParallel);
ZORVA_APPLY(pair_file_sequential, kPair, Source::File, kSequential);
ZORVA_APPLY(pair_memory_parallel, kPair, Source::Memory, kParallel);
ZORVA_APPLY(pair_memory_sequential, kPair, Source::Memory, kSequential);
ZORVA_APPLY(incompressible_file_parallel, kIncompressible, Source::File, kParallel);
ZORVA_APPLY(incompressible_file_sequential, kIncompressible, Source::File, kSequential);
ZORVA_APPLY(incompressible_memory_parallel, kIncompressible, Source::Memory, kParallel);
ZORVA_APPLY(incompressible_memory_sequential, kIncompressible, Source::Memory, kSequential);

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
