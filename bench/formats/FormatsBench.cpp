// The patch reader over the benchmark data of run.sh (ZORVA_BENCH_DATA, default /tmp/bench: old-64M.bin
// and p64.patch made by the bsdiff tool), and the manifest record's serializer.
#include "base/BSDiffPatch.h"
#include "base/BinarySerializer.h"
#include "launcher/HybridManifest.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string DataDir() {
    const char* d = std::getenv("ZORVA_BENCH_DATA");
    return d ? d : "/tmp/bench";
}

void ApplyPatch(benchmark::State& state, BSDiffPatch::DiffDecoding decoding) {
    std::string old = DataDir() + "/old-64M.bin", patch = DataDir() + "/p64.patch";
    if (!std::filesystem::exists(old) || !std::filesystem::exists(patch)) {
        state.SkipWithError("no benchmark data: run bench/formats/run.sh first");
        return;
    }
    std::string out = DataDir() + "/bench-apply.out";
    for (auto _ : state) {
        FileStream in(old, FileStream::Mode::Read);
        FileStream o(out, FileStream::Mode::Create);
        BSDiffPatch::Apply(
            &in, [&] { return std::make_unique<FileStream>(patch, FileStream::Mode::Read); }, &o, decoding);
        o.Close();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(old)));
}

void BM_ApplyPatchParallel(benchmark::State& state) {
    ApplyPatch(state, BSDiffPatch::DiffDecoding::Parallel);
}
void BM_ApplyPatchSequential(benchmark::State& state) {
    ApplyPatch(state, BSDiffPatch::DiffDecoding::Sequential);
}
BENCHMARK(BM_ApplyPatchParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyPatchSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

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
