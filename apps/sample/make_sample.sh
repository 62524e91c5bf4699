#!/usr/bin/env bash
# Makes the sample application folder and its CDN folder from a build:
#   apps/sample/make_sample.sh <build-dir> <out-dir>
# <out-dir>/app   the application folder (docs/APP_FOLDER.md); its packaged package is version 1
# <out-dir>/cdn   the CDN folder for hybrid-devserver: version 2 with a patch from version 1
# The SSO URL list of app/Resources/RuntimeData.json is left empty: set_sso_url <out-dir> <url> fills it.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
here=$(cd "$(dirname "$0")" && pwd)
pack="$build/apps/hybrid-pack/hybrid-pack"
# The code modules, in load order: the game, then its shop.
modules=("$build/apps/sample/sample_game.so" "$build/apps/sample/sample_shop.so")
id=sample
for f in "$pack" "${modules[@]}"; do
    [ -e "$f" ] || { echo "make_sample.sh: missing $f (build the targets hybrid-pack, zorva_sample_game and zorva_sample_shop)" >&2; exit 1; }
done
module_args=()
for m in "${modules[@]}"; do module_args+=(--module "$m"); done

rm -rf "$out"
mkdir -p "$out"/app/Resources "$out"/app/StreamingAssets "$out"/app/AssetPacks/StreamingAssets "$out"/work
cp -r "$here"/Resources/. "$out"/app/Resources/
settings="$out"/app/Resources/BuildSettings.json

# The package: version 1 is packaged with the application, version 2 (a changed metadata image) is on the CDN.
cp "$here"/Metadata/sample.meta "$out"/work/meta1
{ cat "$here"/Metadata/sample.meta; echo "version 2"; } > "$out"/work/meta2
"$pack" --settings "$settings" pack --out "$out"/work/v1 --version 1 --meta "$out"/work/meta1 "${module_args[@]}" >/dev/null
"$pack" --settings "$settings" pack --out "$out"/work/v2 --version 2 --meta "$out"/work/meta2 "${module_args[@]}" >/dev/null
"$pack" --settings "$settings" patch "$out"/work/v1 "$out"/work/v2 >/dev/null

cp "$out"/work/v1/m "$out"/app/StreamingAssets/__zrvm
cp "$out"/work/v1/h "$out"/app/StreamingAssets/__zrvh
printf '{"bundles": ["hybrid_initial"]}\n' > "$out"/app/StreamingAssets/manifest_in.zrvbundle
printf 'ZRVBUNDLE1\n{"name": "hybrid_initial", "scenes": ["InitialScene"]}\n' \
    > "$out"/app/AssetPacks/StreamingAssets/hybrid_initial.zrvbundle

cdn="$out"/cdn/csharp_res/android/$id
mkdir -p "$cdn"
cp -r "$out"/work/v2/m "$out"/work/v2/h "$out"/work/v2/patch "$cdn"/

cat > "$out"/app/Resources/RuntimeData.json <<JSON
{
  "_version": "1.0.0",
  "_releaseBranch": false,
  "_wiFiDownloadLimit": 20480,
  "_cellDownloadLimit": 15360,
  "_channel": "demo",
  "_androidBundleVersion": 1,
  "_serverSSOUrls": [],
  "_fbAppID": "",
  "_appleID": "",
  "_afDevKey": "",
  "_hybridID": "$id",
  "_googleApplicationID": "",
  "_googleWebclientID": ""
}
JSON
rm -rf "$out"/work
