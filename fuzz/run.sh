#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer + UndefinedBehaviorSanitizer and runs each one
# for the given minutes (default 10) or 10 million executions, whichever comes first, from its seed corpus.
#   fuzz/run.sh [minutes] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
shift || true
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORVA_FUZZ=ON -DZORVA_SANITIZE=ON -DZORVA_TESTS=OFF -DZORVA_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$t" ] && cp -r "fuzz/corpus/$t/." "$corpus/"
    echo "== $t ($minutes min)"
    if ! "$build/fuzz/fuzz_$t" "$corpus" -max_total_time=$((minutes * 60)) -runs=10000000 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz/$t-" 2>"$build/fuzz/$t.log"; then
        echo "   finding: see $build/fuzz/$t.log"
        status=1
    fi
    grep -E 'stat::number_of_executed_units' "$build/fuzz/$t.log" | sed 's/^/   /' || true
    rm -rf "$corpus"
done
exit $status
