#!/usr/bin/env bash
# web_dist.sh: the browser build's archive (make dist-web), unpacked into a fresh folder,
# is the whole static site: served from there, its page loads and plays in headless
# chromium (tests/web/browser.mjs, the page test of make test-web).
#
# usage: tests/package/web_dist.sh ARCHIVE.zip
set -euo pipefail
archive=$(realpath "$1")
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/site"
(cd "$work/site" && cmake -E tar xf "$archive")
for file in index.html page.js page.css grittle.js grittle.wasm screenshot.png; do
  [ -f "$work/site/$file" ] || { echo "FAILED: $archive has no $file at its top"; exit 1; }
done
echo "$(basename "$archive"): $(( ($(stat -c %s "$archive") + 500) / 1000 )) kB, $(find "$work/site" -type f | wc -l) files"
node tests/web/browser.mjs --site "$work/site" --artefacts "${GRITTLE_WEB_DIST_ARTEFACTS:-build-dist/browser-test}"
