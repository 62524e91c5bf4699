#!/usr/bin/env bash
# The launcher's update step on a 64 MiB package whose new version differs by ~2%, served by
# hybrid-devserver on loopback: its wall time from "Checking resource" to the end of the save, against the
# sum of the stage tools doing the same work (curl download, openssl dec, bspatch, openssl enc, md5sum);
# its longest main-thread frame (goal: none over 16 ms); its peak resident memory and that of the whole
# run (local check, update, load into the runtime; goal: at most 2.5x the package size); and where the
# step's time goes: the time from each progress point to the next (medians).
#   bench/update/run.sh [BUILD_DIR]   (a Release build is configured there when needed)
# RUNS sets the runs (default 3); BENCH_WRAP a command to run the step under, e.g. "perf record -g".
# SIZE_MIB the package's size (default 64; more is made of the 64 MiB pair repeated, then a smaller one);
# CLOCK_RATE runs the engine's clock that many times as fast as real time (default 1), as on a device that
# much slower: the update's one-pass patch then outlives its wait and the steps one after the other take over.
# Needs: bsdiff, bspatch, openssl, curl, md5sum. Data go to ZORVA_BENCH_DATA (default /tmp/bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
data=${ZORVA_BENCH_DATA:-/tmp/bench}
runs=${RUNS:-3}
size_mib=${SIZE_MIB:-64}
clock_rate=${CLOCK_RATE:-1}

for tool in bsdiff bspatch openssl curl md5sum python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done
log=$(mktemp)
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$log" "$work"
}
trap cleanup EXIT
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
fi
cmake --build "$build" --target hybrid-pack hybrid-devserver bench_update zorva_sample_shop >"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
pack=$build/apps/hybrid-pack/hybrid-pack

mkdir -p "$data"
repeats=$((size_mib / 64))
rest=$((size_mib % 64))
sizes=64
[ "$rest" -gt 0 ] && sizes=64,$rest
for s in ${sizes//,/ }; do
  [ -f "$data/old-${s}M.bin" ] || python3 "$root/bench/formats/mkbenchdata.py" --out "$data" --sizes "$sizes"
done
if [ "$size_mib" != 64 ]; then
  for v in old new; do
    parts=()
    for _ in $(seq "$repeats"); do parts+=("$data/$v-64M.bin"); done
    [ "$rest" -gt 0 ] && parts+=("$data/$v-${rest}M.bin")
    [ -f "$data/$v-${size_mib}M.bin" ] || cat "${parts[@]}" > "$data/$v-${size_mib}M.bin"
  done
fi

# The application (settings of the sample) and the two package versions: the bench data is a metadata
# image, followed by the sample's shop module, so that the load runs on the machine's own runtime.
app=$work/app
mkdir -p "$app/Resources" "$app/StreamingAssets"
cp "$root/apps/sample/Resources/BuildSettings.json" "$app/Resources/"
printf '{"_version": "1.0.0", "_channel": "bench", "_hybridID": "bench"}\n' > "$app/Resources/RuntimeData.json"
settings=$app/Resources/BuildSettings.json
shop=$build/apps/sample/sample_shop.so
# Kept beside the data: making the patch of a large package takes minutes.
pkg=$data/package-${size_mib}M
if [ ! -f "$pkg/done" ]; then
  rm -rf "$pkg"
  "$pack" --settings "$settings" pack --out "$pkg/v1" --version 1 --meta "$data/old-${size_mib}M.bin" --module "$shop" >/dev/null
  "$pack" --settings "$settings" pack --out "$pkg/v2" --version 2 --meta "$data/new-${size_mib}M.bin" --module "$shop" >/dev/null
  "$pack" --settings "$settings" patch "$pkg/v1" "$pkg/v2" >/dev/null
  touch "$pkg/done"
fi
cp -r "$pkg/v1" "$pkg/v2" "$work/"
cp "$work/v1/m" "$app/StreamingAssets/__zrvm"
cp "$work/v1/h" "$app/StreamingAssets/__zrvh"
cdn=$work/cdn/csharp_res/android/bench
mkdir -p "$cdn"
cp -r "$work/v2/m" "$work/v2/h" "$work/v2/patch" "$cdn/"
patch=$(ls "$cdn/patch" | grep -v __list)

"$build/apps/hybrid-devserver/hybrid-devserver" --cdn "$work/cdn" --port 0 > "$work/server.log" &
server=$!
for _ in $(seq 100); do url=$(head -n 1 "$work/server.log" 2>/dev/null || true); [ -n "$url" ] && break; sleep 0.05; done
[ -n "$url" ] || { echo "run.sh: hybrid-devserver did not start" >&2; exit 1; }

read -r key iv < <(python3 - "$settings" <<'PY'
import base64, json, sys
s = json.load(open(sys.argv[1]))
print(base64.b64decode(s["packageCipherKey"]).hex(), base64.b64decode(s["packageCipherIV"]).hex())
PY
)

python3 - "$build/bench/update/bench_update" "$app" "$work" "$url" "$key" "$iv" "$patch" "$runs" "$clock_rate" <<'PY'
import os, shutil, statistics, subprocess, sys, time
bench, app, work, url, key, iv, patch, runs, rate = sys.argv[1:8] + [int(sys.argv[8]), sys.argv[9]]
cdn = f"{url}csharp_res/android/bench"
size = os.path.getsize(f"{work}/v1/h")

def ours():
    data = f"{work}/data"
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    shutil.copy(f"{work}/v1/m", f"{data}/bench_cli")
    shutil.copy(f"{work}/v1/h", f"{data}/bench_cld")
    out = subprocess.run(os.environ.get("BENCH_WRAP", "").split() + [bench, "--app", app, "--data", data, "--cdn", url, "--load", "--clock-rate", rate], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("bench_update failed:\n" + out.stdout + out.stderr)
    with open(f"{data}/bench_cld", "rb") as a, open(f"{work}/v2/h", "rb") as b:
        if a.read() != b.read():
            sys.exit("bench_update left other data than the remote version")
    lines = [line.split(" ", 2) for line in out.stdout.split("\n") if line]
    values = {l[0]: l[1] for l in lines if l[0] != "point"}
    total = float(values["update_seconds"])
    # The time from each progress point to the next one (the last one to the end of the step).
    points = [(float(l[1]), l[2]) for l in lines if l[0] == "point"]
    spans = [(label, (points[i + 1][0] if i + 1 < len(points) else total) - at)
             for i, (at, label) in enumerate(points)]
    peaks = {k: float(values[k]) for k in ("local_peak_mib", "load_peak_mib", "run_peak_mib")}
    one_pass = "applied in one pass" in out.stderr
    # The first line of each retry dialog's text: its failure text.
    texts = [l[len("dialog: "):] for l in out.stderr.split("\n") if l.startswith("dialog: ")]
    return total, float(values["longest_frame_ms"]), float(values["peak_rss_mib"]), spans, peaks, one_pass, texts

def theirs():
    t = work + "/tools"
    shutil.rmtree(t, ignore_errors=True)
    os.makedirs(t)
    enc = ["openssl", "enc", "-aes-256-cbc", "-K", key, "-iv", iv]
    steps = [
        ["curl", "-sf", "-o", f"{t}/m", f"{cdn}/m"],
        ["curl", "-sf", "-o", f"{t}/list", f"{cdn}/patch/__list"],
        ["curl", "-sf", "-o", f"{t}/p.enc", f"{cdn}/patch/{patch}"],
        ["md5sum", f"{t}/p.enc"],
        enc + ["-d", "-in", f"{t}/p.enc", "-out", f"{t}/p"],
        enc + ["-d", "-in", f"{work}/v1/h", "-out", f"{t}/old"],
        ["bspatch", f"{t}/old", f"{t}/new", f"{t}/p"],
        enc + ["-in", f"{t}/new", "-out", f"{t}/h"],
        ["md5sum", f"{t}/h"],
    ]
    times = []
    for s in steps:
        start = time.perf_counter()
        subprocess.run(s, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return times

tool_names = ["curl m", "curl list", "curl patch", "md5sum patch", "openssl dec patch", "openssl dec old",
              "bspatch", "openssl enc new", "md5sum new"]

# Alternated, so that both sides see the same state of the machine.
results, tools = [], []
for _ in range(runs):
    results.append(ours())
    tools.append(theirs())
sec = statistics.median(r[0] for r in results)
frame = max(r[1] for r in results)
rss = max(r[2] for r in results)
peer = statistics.median(sum(t) for t in tools)
mib = size / (1 << 20)
print(f"package: {mib:.1f} MiB encrypted, runs: {runs}, clock rate: {rate}")
print(f"update step      {sec:8.3f} s   stage tools {peer:8.3f} s   ratio {sec / peer:5.2f}  (goal: at most 0.6)  {'ok' if sec <= 0.6 * peer else 'OVER'}")
print(f"longest frame    {frame:8.2f} ms  (goal: at most 16 ms)  {'ok' if frame <= 16 else 'OVER'}")
print(f"peak resident    {rss:8.1f} MiB ({rss / mib:4.2f}x the package; goal: at most 2.5x)  {'ok' if rss <= 2.5 * mib else 'OVER'}")
run_peak = max(r[4]["run_peak_mib"] for r in results)
print(f"whole run peak   {run_peak:8.1f} MiB ({run_peak / mib:4.2f}x the package; goal: at most 2.5x)  {'ok' if run_peak <= 2.5 * mib else 'OVER'}")
for key, name in (("local_peak_mib", "local check"), ("load_peak_mib", "load")):
    peak = max(r[4][key] for r in results)
    print(f"  {name:14s} {peak:8.1f} MiB ({peak / mib:4.2f}x)")
passes = sum(r[5] for r in results)
print(f"patch applied in one pass in {passes} of {runs} runs (else the steps one after the other); "
      f"retry dialogs: {sum(len(r[6]) for r in results)}")
texts = [t for r in results for t in r[6]]
for text in sorted(set(texts)):
    print(f"  {texts.count(text)} x {text}")
print("update step, from each progress point to the next (median s):")
for i, (label, _) in enumerate(results[0][3]):
    print(f"  {label:32s} {statistics.median(r[3][i][1] for r in results):7.3f}")
print("stage tools (median s):")
for i, name in enumerate(tool_names):
    print(f"  {name:32s} {statistics.median(t[i] for t in tools):7.3f}")
PY
