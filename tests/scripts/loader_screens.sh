#!/usr/bin/env bash
# The loader scripts against a real quillmoss-server: makes a small content folder, starts the
# server on a free loopback port, runs the game headless through each script (screenshots land
# in OUT) and stops the server.
#   loader_screens.sh QUILLMOSS SERVER MAKE_CONTENT SCRIPTS OUT
set -euo pipefail
game=$1 server=$2 make_content=$3 scripts=$4 out=$5
rm -rf "$out"
mkdir -p "$out"
cd "$out"
"$make_content" serve 1 >/dev/null
"$server" --root serve --port 0 >address 2>server.log &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    grep -q '^listening on ' address && break
    sleep 0.05
done
url=$(sed -n 's/^listening on //p' address)/
[ "$url" != "/" ] || { echo "the server did not start"; exit 1; }

run() {  # run SCRIPT NETWORK DATA
    echo "== $1 ($2)"
    "$game" --headless --data-dir "$3" --content-url "$url" --network "$2" \
        --script "$scripts/$1.qms"
}
run loader_wifi wifi data-wifi
run loader_cached none data-wifi
run loader_mobile mobile data-mobile
run loader_offline none data-offline
# The cached run asked the server nothing: one manifest and one bundle for Wi-Fi, one
# manifest, one size query and one bundle for mobile data.
test "$(grep -c 'GET /levels.manifest' server.log)" -eq 2
test "$(grep -c 'GET /levels ' server.log)" -eq 2
