#!/usr/bin/env bash
# The loader scripts against a real quillmoss-server: makes a small content folder, starts the
# server on a free loopback port, runs the game headless through each script (screenshots land
# in OUT) and stops the server.
# A second, slow server (about 1 MB/s) serves a larger bundle for the download in progress.
#   loader_screens.sh QUILLMOSS SERVER MAKE_CONTENT SLOW_SERVER SCRIPTS OUT
set -euo pipefail
game=$1 server=$2 make_content=$3 slow_server=$4 scripts=$5 out=$6
rm -rf "$out"
mkdir -p "$out"
cd "$out"
"$make_content" serve 1 >/dev/null
"$server" --root serve --data server-data --port 0 >address 2>server.log &
server_pid=$!
"$make_content" slow 2 6 1600 1000 >/dev/null
"$slow_server" slow 1000000 >slow-address &
slow_pid=$!
trap 'kill "$server_pid" "$slow_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
address_of() {  # address_of FILE: the URL the server printed
    for _ in $(seq 100); do
        grep -q '^listening on ' "$1" && break
        sleep 0.05
    done
    sed -n 's/^listening on //p' "$1"
}
url=$(address_of address)/
slow_url=$(address_of slow-address)/
[ "$url" != "/" ] && [ "$slow_url" != "/" ] || { echo "a server did not start"; exit 1; }

run() {  # run SCRIPT NETWORK DATA [URL]
    echo "== $1 ($2)"
    "$game" --headless --data-dir "$3" --content-url "${4:-$url}" --network "$2" \
        --script "$scripts/$1.qms"
}
run loader_wifi wifi data-wifi
run loader_cached none data-wifi
run loader_mobile mobile data-mobile
run loader_offline none data-offline
run loader_download wifi data-download "$slow_url"
# The cached run asked the server nothing: one manifest and one bundle for Wi-Fi, one
# manifest, one size query and one bundle for mobile data.
test "$(grep -c 'GET /levels.manifest' server.log)" -eq 2
test "$(grep -c 'GET /levels ' server.log)" -eq 2
