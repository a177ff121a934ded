#!/usr/bin/env bash
# The level map through the real binary on the built content: serves CONTENT (the
# folder with "levels" and "levels.manifest") with quillmoss-server on a free loopback port and
# runs the level map script headless; screenshots land in OUT. Without the built content (the
# `content` target) it reports itself skipped (77).
#   levelmap_screens.sh QUILLMOSS SERVER CONTENT SCRIPTS OUT
set -euo pipefail
game=$1 server=$2 content=$3 scripts=$4 out=$5
if [ ! -f "$content/levels" ]; then
    echo "no built content in $content (cmake --build --preset dev --target content)"
    exit 77
fi
rm -rf "$out"
mkdir -p "$out"
cd "$out"
"$server" --root "$content" --port 0 >address 2>server.log &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^listening on ' address && break
    sleep 0.05
done
url=$(sed -n 's/^listening on //p' address)/
[ "$url" != "/" ] || { echo "the server did not start"; exit 1; }
for script in levels_map; do
    echo "== $script"
    "$game" --headless --data-dir "data-$script" --content-url "$url" --network wifi \
        --script "$scripts/$script.qms"
done
