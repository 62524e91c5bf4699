#!/usr/bin/env bash
# The demo: the sample application (package version 1) and a CDN offering version 2 by patch, served by
# hybrid-devserver on a free loopback port; hybrid-player runs the launcher until the game's initial
# scene is active, then the server stops.
#   apps/demo.sh <build-dir>     (./run demo builds build/Release and calls this)
set -euo pipefail
build=${1:-build/Release}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build/demo"
data="$out/data"

"$root"/apps/sample/make_sample.sh "$build" "$out"
rm -rf "$data"

"$build"/apps/hybrid-devserver/hybrid-devserver --cdn "$out/cdn" --port 0 > "$out/devserver.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    url=$(head -n 1 "$out/devserver.log" 2>/dev/null || true)
    [ -n "$url" ] && break
    sleep 0.05
done
[ -n "$url" ] || { echo "demo: hybrid-devserver did not start" >&2; exit 1; }
echo "demo: SSO and CDN server at $url"

# The SSO URL list of the settings asset points at the server.
python3 - "$out/app/Resources/RuntimeData.json" "$url" <<'PY'
import json, sys
path, url = sys.argv[1], sys.argv[2]
data = json.load(open(path))
data["_serverSSOUrls"] = [url]
json.dump(data, open(path, "w"), indent=2)
PY

"$build"/apps/hybrid-player/hybrid-player --app "$out/app" --data "$data" --timeout 120
echo "demo: the game runs (server log: $out/devserver.log)"
