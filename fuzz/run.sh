#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer + UndefinedBehaviorSanitizer and runs each one
# for the given minutes (default 10) or 10 million executions, whichever comes first, from its seed corpus
# and its regression inputs. Targets run at once, FUZZ_JOBS at a time (default: all).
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
# Leave out targets that CMake left out (a header they need is missing).
known=$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[a-z0-9_]*\): .*/\1/p' | sort -u)
present=()
for t in "${targets[@]}"; do
    if grep -qx "fuzz_$t" <<<"$known"; then present+=("$t"); else echo "== $t: not built (see cmake output)"; fi
done
[ ${#present[@]} -eq 0 ] && exit 1
cmake --build "$build" -j "$(nproc)" --target "${present[@]/#/fuzz_}"

run_one() {
    local t=$1 corpus
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$t" ] && cp -r "fuzz/corpus/$t/." "$corpus/"
    local seeds=("$corpus")
    [ -d "fuzz/regressions/$t" ] && seeds+=("fuzz/regressions/$t")
    local rc=0
    "$build/fuzz/fuzz_$t" "${seeds[@]}" -max_total_time=$((minutes * 60)) -runs=10000000 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz/$t-" >"$build/fuzz/$t.log" 2>&1 || rc=$?
    rm -rf "$corpus"
    return $rc
}

jobs=${FUZZ_JOBS:-${#present[@]}}
declare -A pids=()
status=0
for t in "${present[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    echo "== $t ($minutes min)"
    run_one "$t" &
    pids[$t]=$!
done
for t in "${present[@]}"; do
    if wait "${pids[$t]}"; then r="ok"; else r="FINDING: see $build/fuzz/$t.log"; status=1; fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$t.log" | tail -1)
    echo "   $t: ${execs:-?} executions, $r"
done
exit $status
