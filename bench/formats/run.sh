#!/usr/bin/env bash
# Compares hybrid-pack with the standard tools on 64 MiB of package-like data, alternating the two over
# RUNS runs (default 20): apply-patch against bspatch (wall time and peak memory) on the 64 MiB pair, on a
# patch of one 64 MiB incompressible diff run, and on two patches whose diff data are mostly or wholly
# zero runs (from the old data to a copy whose last 8 MiB only are the new data's, and to itself); encrypt
# and decrypt against `openssl enc -aes-256-cbc`, md5 against md5sum. Prints the medians and the ratios
# (ours / theirs). Then the patch reader's two paths (diff block decoded on the pool or in sequence), over
# files and in memory, and the pool path with every pool thread held busy, each Apply alone in a process
# of bench_formats for its peak memory, over PATH_RUNS runs (default 5).
#   bench/formats/run.sh [BUILD_DIR]   (a Release build is configured there when it lacks hybrid-pack)
# Needs: bsdiff, bspatch, openssl, md5sum, /usr/bin/time. Data go to ZORVA_BENCH_DATA (default /tmp/bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
data=${ZORVA_BENCH_DATA:-/tmp/bench}
runs=${RUNS:-20}
path_runs=${PATH_RUNS:-5}

for tool in bsdiff bspatch openssl md5sum /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [ ! -x "$build/apps/hybrid-pack/hybrid-pack" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
cmake --build "$build" --target hybrid-pack bench_formats >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
pack=$build/apps/hybrid-pack/hybrid-pack

mkdir -p "$data"
[ -f "$data/old-64M.bin" ] || python3 "$here/mkbenchdata.py" --out "$data" --sizes 64
[ -f "$data/p64.patch" ] || bsdiff "$data/old-64M.bin" "$data/new-64M.bin" "$data/p64.patch"
# Changes only in the last 8 MiB: the old data with the new data's last 8 MiB; and the old data itself.
[ -f "$data/last8-64M.bin" ] || python3 - "$data" <<'PY'
import sys
d = sys.argv[1]
old = open(f"{d}/old-64M.bin", "rb").read()
new = open(f"{d}/new-64M.bin", "rb").read()
cut = len(old) - (8 << 20)
open(f"{d}/last8-64M.bin", "wb").write(old[:cut] + new[cut:])
PY
[ -f "$data/p64-last8.patch" ] || bsdiff "$data/old-64M.bin" "$data/last8-64M.bin" "$data/p64-last8.patch"
[ -f "$data/p64-same.patch" ] || bsdiff "$data/old-64M.bin" "$data/old-64M.bin" "$data/p64-same.patch"
# One triple: a diff run of 64 MiB of seeded random bytes (which bzip2 cannot shrink) over the old data.
[ -f "$data/incompressible-64M.patch" ] || python3 - "$data/incompressible-64M.patch" <<'PY'
import bz2, random, struct, sys
size = 64 << 20
def number(v):
    b = bytearray(struct.pack("<Q", abs(v)))
    if v < 0: b[7] |= 0x80
    return bytes(b)
control = bz2.compress(number(size) + number(0) + number(0), 9)
diff = bz2.compress(random.Random(64).randbytes(size), 9)
extra = bz2.compress(b"", 9)
with open(sys.argv[1], "wb") as f:
    f.write(b"BSDIFF40" + number(len(control)) + number(len(diff)) + number(size) + control + diff + extra)
PY

# A package cipher key for both sides.
key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)
python3 - "$data/settings.json" "$key" "$iv" <<'PY'
import base64, json, sys
path, key, iv = sys.argv[1:]
json.dump({"packageCipherKey": base64.b64encode(bytes.fromhex(key)).decode(),
           "packageCipherIV": base64.b64encode(bytes.fromhex(iv)).decode()}, open(path, "w"))
PY

python3 - "$pack" "$data" "$key" "$iv" "$runs" "$build/bench/formats/bench_formats" "$path_runs" <<'PY'
import re, statistics, subprocess, sys, filecmp, os, time
pack, data, key, iv, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
bench, path_runs = sys.argv[6], int(sys.argv[7])
old, new, patch = f"{data}/old-64M.bin", f"{data}/new-64M.bin", f"{data}/p64.patch"
incompressible = f"{data}/incompressible-64M.patch"
settings = ["--settings", f"{data}/settings.json"]

def measure(cmd, stdout=subprocess.DEVNULL):
    # Wall time from here (time -v prints it in steps of 10 ms, too coarse for runs of 0.1 s); the peak
    # resident set from time -v.
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=stdout, stderr=subprocess.PIPE, text=True, check=True)
    wall = time.perf_counter() - start
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
    return wall, rss

pairs = {
    "apply-patch vs bspatch": ([pack, "apply-patch", old, patch, f"{data}/ours.out"],
                               ["bspatch", old, f"{data}/theirs.out", patch]),
    "  incompressible": ([pack, "apply-patch", old, incompressible, f"{data}/ours-inc.out"],
                         ["bspatch", old, f"{data}/theirs-inc.out", incompressible]),
    "  last 8 MiB changed": ([pack, "apply-patch", old, f"{data}/p64-last8.patch", f"{data}/ours-last8.out"],
                             ["bspatch", old, f"{data}/theirs-last8.out", f"{data}/p64-last8.patch"]),
    "  new = old": ([pack, "apply-patch", old, f"{data}/p64-same.patch", f"{data}/ours-same.out"],
                    ["bspatch", old, f"{data}/theirs-same.out", f"{data}/p64-same.patch"]),
    "encrypt vs openssl enc": ([pack] + settings + ["encrypt", new, f"{data}/ours.enc"],
                               ["openssl", "enc", "-aes-256-cbc", "-K", key, "-iv", iv, "-in", new, "-out", f"{data}/theirs.enc"]),
    "decrypt vs openssl enc -d": ([pack] + settings + ["decrypt", f"{data}/theirs.enc", f"{data}/ours.dec"],
                                  ["openssl", "enc", "-d", "-aes-256-cbc", "-K", key, "-iv", iv, "-in", f"{data}/ours.enc", "-out", f"{data}/theirs.dec"]),
    "md5 vs md5sum": ([pack, "md5", new], ["md5sum", new]),
}

# Once, for the results: both sides must agree.
for ours, theirs in pairs.values():
    measure(ours); measure(theirs)
assert filecmp.cmp(f"{data}/ours.out", new, shallow=False), "apply-patch gave other bytes"
assert filecmp.cmp(f"{data}/theirs.out", new, shallow=False)
assert filecmp.cmp(f"{data}/ours-inc.out", f"{data}/theirs-inc.out", shallow=False), "apply-patch gave other bytes"
assert filecmp.cmp(f"{data}/ours-last8.out", f"{data}/last8-64M.bin", shallow=False), "apply-patch gave other bytes"
assert filecmp.cmp(f"{data}/theirs-last8.out", f"{data}/last8-64M.bin", shallow=False)
assert filecmp.cmp(f"{data}/ours-same.out", old, shallow=False), "apply-patch gave other bytes"
assert filecmp.cmp(f"{data}/ours.enc", f"{data}/theirs.enc", shallow=False), "encrypt differs from openssl"
assert filecmp.cmp(f"{data}/ours.dec", new, shallow=False) and filecmp.cmp(f"{data}/theirs.dec", new, shallow=False)
ours_md5 = subprocess.run([pack, "md5", new], capture_output=True, text=True).stdout.strip()
theirs_md5 = subprocess.run(["md5sum", new], capture_output=True, text=True).stdout.split()[0]
assert ours_md5 == theirs_md5.upper(), "md5 differs"

print(f"{runs} alternating runs each, medians; ratio = ours / theirs")
print(f"{'':28} {'ours s':>8} {'theirs s':>9} {'time':>6}   {'ours MB':>8} {'theirs MB':>9} {'memory':>6}")
for name, (ours, theirs) in pairs.items():
    t = {"ours": [], "theirs": []}
    m = {"ours": [], "theirs": []}
    for i in range(runs):
        order = [("ours", ours), ("theirs", theirs)] if i % 2 == 0 else [("theirs", theirs), ("ours", ours)]
        for side, cmd in order:
            wall, rss = measure(cmd)
            t[side].append(wall)
            m[side].append(rss / 1024)
    to, tt = statistics.median(t["ours"]), statistics.median(t["theirs"])
    mo, mt = statistics.median(m["ours"]), statistics.median(m["theirs"])
    print(f"{name:28} {to:8.3f} {tt:9.3f} {to / tt:6.2f}   {mo:8.1f} {mt:9.1f} {mo / mt:6.2f}")
for f in ("ours-inc.out", "theirs-inc.out", "ours-last8.out", "theirs-last8.out", "ours-same.out", "theirs-same.out"):
    os.remove(f"{data}/{f}")

print(f"\npatch reader, one Apply per process, {path_runs} runs, medians; ratio = parallel / sequential")
print(f"{'':28} {'par. s':>8} {'seq. s':>9} {'time':>6}   {'par. MB':>8} {'seq. MB':>9} {'memory':>6}")
env = dict(os.environ, ZORVA_BENCH_DATA=data)
# "busy": the parallel path with every pool thread held busy (Read decodes the blocks itself).
rows = [(case, source, "parallel") for case in ("pair", "incompressible") for source in ("file", "memory")]
rows += [("last8", "file", "parallel"), ("same", "file", "parallel"), ("pair", "file", "busy"), ("pair", "memory", "busy"),
         ("incompressible", "memory", "busy")]
for case, source, first in rows:
    t = {first: [], "sequential": []}
    m = {first: [], "sequential": []}
    for i in range(path_runs):
        for path in (first, "sequential") if i % 2 == 0 else ("sequential", first):
            cmd = [bench, f"--benchmark_filter=^ApplyPatch/{case}_{source}_{path}/", "--benchmark_min_time=0.001"]
            r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, check=True, env=env)
            # The benchmark's own time of one Apply; the process's peak resident set.
            ms = float(re.search(r"ApplyPatch/\S+\s+([\d.]+) ms", r.stdout).group(1))
            rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
            t[path].append(ms / 1000)
            m[path].append(rss / 1024)
    tp, ts = statistics.median(t[first]), statistics.median(t["sequential"])
    mp, ms_ = statistics.median(m[first]), statistics.median(m["sequential"])
    name = f"{case}, {source}" + (", pool busy" if first == "busy" else "")
    print(f"{name:28} {tp:8.3f} {ts:9.3f} {tp / ts:6.2f}   {mp:8.1f} {ms_:9.1f} {mp / ms_:6.2f}")
PY
