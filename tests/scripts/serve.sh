# Sourced by the scripts that play through the real binary:
#   serve SERVER ROOT
# starts quillmoss-server on a free loopback port, serving ROOT and keeping its own data in
# server-data/ of the current folder, stops it when the script exits, and sets `url` to its
# address (with the trailing slash the game expects). Its log is server.log.
serve() {
    "$1" --root "$2" --data server-data --port 0 >address 2>server.log &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        grep -q '^listening on ' address && break
        sleep 0.05
    done
    url=$(sed -n 's/^listening on //p' address)/
    [ "$url" != "/" ] || { echo "the server did not start"; exit 1; }
}
