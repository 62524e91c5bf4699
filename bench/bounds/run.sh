#!/usr/bin/env bash
# The player's peak memory against a hostile server whose answer never ends, one answer at a time: the
# probe, the SSO exchange's reply, the remote manifest "m", the patch list, the patch and the full data "h".
# For each it prints the peak resident memory of hybrid-player (/usr/bin/time -v) and the retry dialog
# the step showed; it fails when the dialog is missing or the peak passes LIMIT_MIB (default 64).
#   bench/bounds/run.sh [BUILD_DIR]   (default build/dev; the programs and the sample modules are built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/dev}
limit=${LIMIT_MIB:-64}
seconds=${SECONDS_PER_CASE:-12}

[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
cmake --build "$build" --target hybrid-player hybrid-devserver hybrid-pack zorva_sample_game zorva_sample_shop >/dev/null
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
"$root"/apps/sample/make_sample.sh "$build" "$work/sample" >/dev/null

# answer, what the player must show while it lasts
cases=(
    "probe|Unable to connect to the server"
    "sso|[HT-001] query sso failed"
    "m|[HT-004] read secondary m failed"
    "list|[HT-006] read part2 p list failed"
    "patch|[HT-007] read part2 p failed"
    "h|[HT-011] read part2 h failed"
)
failed=0
printf '%-6s %10s %14s  %s\n' answer "peak MiB" "most sent KiB" "dialog shown"
for c in "${cases[@]}"; do
    answer=${c%%|*}
    dialog=${c#*|}
    app=$work/app-$answer
    data=$work/data-$answer
    rm -rf "$app" "$data"
    cp -r "$work/sample/app" "$app"
    cdn=$work/sample/cdn
    if [ "$answer" = h ]; then
        # Without a patch on offer the update downloads the full data.
        cdn=$work/cdn-h
        rm -rf "$cdn"
        cp -r "$work/sample/cdn" "$cdn"
        : > "$cdn"/csharp_res/android/sample/patch/__list
    fi
    "$build"/apps/hybrid-devserver/hybrid-devserver --cdn "$cdn" --port 0 --endless "$answer:-1" \
        > "$work/server-$answer.log" &
    server=$!
    url=
    for _ in $(seq 100); do
        url=$(head -n 1 "$work/server-$answer.log" 2>/dev/null || true)
        [ -n "$url" ] && break
        sleep 0.05
    done
    [ -n "$url" ] || { echo "run.sh: hybrid-devserver did not start" >&2; exit 1; }
    python3 - "$app/Resources/RuntimeData.json" "$url" <<'PY'
import json, sys
path, url = sys.argv[1], sys.argv[2]
data = json.load(open(path))
data["_serverSSOUrls"] = [url]
json.dump(data, open(path, "w"), indent=2)
PY
    # The player keeps retrying through its dialogs until --timeout ends it (exit 3).
    /usr/bin/time -v -o "$work/time-$answer" "$build"/apps/hybrid-player/hybrid-player --app "$app" --data "$data" \
        --press first --timeout "$seconds" --clock-rate 10 > "$work/player-$answer.log" 2>&1 || true
    kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
    server=
    kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time-$answer")
    mib=$((kib / 1024))
    shown=no
    grep -qF -- "$dialog" "$work/player-$answer.log" && shown=yes
    # The most the server sent in one endless answer before the player cut it off.
    most=$(sed -n "s/^endless $answer sent //p" "$work/server-$answer.log" | sort -n | tail -n 1)
    printf '%-6s %10s %14s  %s (%s)\n' "$answer" "$mib" "$(( ${most:-0} / 1024 ))" "$shown" "$dialog"
    if [ "$shown" != yes ] || [ "$mib" -gt "$limit" ]; then failed=1; fi
done
[ "$failed" = 0 ] || { echo "run.sh: a bound or a dialog is missing (logs in $work kept)" >&2; trap - EXIT; exit 1; }
