#!/usr/bin/env bash
# File2MD5 of a 256 MiB file against md5sum of the same file, warm page cache, best of N alternating rounds.
# Usage: bench/md5/run.sh [build-dir] [runs]     Goal: ratio (File2MD5 / md5sum) at most 1.05.
set -euo pipefail
build=${1:-build}
runs=${2:-5}
bin="$build/bench/md5/bench_md5"
[ -x "$bin" ] || { echo "build the target bench_md5 in $build first" >&2; exit 2; }

file=$(mktemp /tmp/zorva-md5-bench.XXXXXX)
trap 'rm -f "$file"' EXIT
head -c $((256 * 1024 * 1024)) /dev/urandom > "$file"
cat "$file" > /dev/null # warm the page cache for both

# The two alternate, round by round, so that a change in the machine's load hits both alike.
best_ours=
best=
less() { [ "$(echo "$1 < $2" | bc -l)" = 1 ]; }
for _ in $(seq "$runs"); do
  ours=$("$bin" "$file" 1)
  t=${ours%% *}
  ours_md5=${ours##* }
  if [ -z "$best_ours" ] || less "$t" "$best_ours"; then best_ours=$t; fi

  start=$(date +%s.%N)
  theirs_md5=$(md5sum "$file" | cut -d' ' -f1)
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc -l)
  if [ -z "$best" ] || less "$t" "$best"; then best=$t; fi
done
ours_s=$best_ours

[ "${theirs_md5^^}" = "$ours_md5" ] || { echo "digests differ: $ours_md5 vs $theirs_md5" >&2; exit 1; }
ratio=$(echo "$ours_s / $best" | bc -l)
printf 'File2MD5 %.3f s, md5sum %.3f s, ratio %.3f (goal <= 1.05)\n' "$ours_s" "$best" "$ratio"
