#!/usr/bin/env bash
# Compares hybrid-pack with the standard tools on 64 MiB of package-like data, alternating the two over
# RUNS runs (default 20): apply-patch against bspatch (wall time and peak memory), encrypt and decrypt
# against `openssl enc -aes-256-cbc`, md5 against md5sum. Prints the medians and the ratios (ours / theirs).
#   bench/formats/run.sh [BUILD_DIR]   (a Release build is configured there when it lacks hybrid-pack)
# Needs: bsdiff, bspatch, openssl, md5sum, /usr/bin/time. Data go to ZORVA_BENCH_DATA (default /tmp/bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
data=${ZORVA_BENCH_DATA:-/tmp/bench}
runs=${RUNS:-20}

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

# A package cipher key for both sides.
key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)
python3 - "$data/settings.json" "$key" "$iv" <<'PY'
import base64, json, sys
path, key, iv = sys.argv[1:]
json.dump({"packageCipherKey": base64.b64encode(bytes.fromhex(key)).decode(),
           "packageCipherIV": base64.b64encode(bytes.fromhex(iv)).decode()}, open(path, "w"))
PY

python3 - "$pack" "$data" "$key" "$iv" "$runs" <<'PY'
import re, statistics, subprocess, sys, filecmp
pack, data, key, iv, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
old, new, patch = f"{data}/old-64M.bin", f"{data}/new-64M.bin", f"{data}/p64.patch"
settings = ["--settings", f"{data}/settings.json"]

def measure(cmd, stdout=subprocess.DEVNULL):
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=stdout, stderr=subprocess.PIPE, text=True, check=True)
    wall = re.search(r"Elapsed \(wall clock\) time .*: (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
    h, m, s = wall.groups()
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
    return (int(h or 0) * 3600 + int(m) * 60 + float(s)), rss

pairs = {
    "apply-patch vs bspatch": ([pack, "apply-patch", old, patch, f"{data}/ours.out"],
                               ["bspatch", old, f"{data}/theirs.out", patch]),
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
PY
