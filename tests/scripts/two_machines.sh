#!/usr/bin/env bash
# Two machines, one player: two data folders against one quillmoss-server (its own data in a
# folder here). The first signs up in the main menu and wins level 1; the second signs in as
# the same player and finds the same stars on its level map. Plays on the built content when
# there is one (CONTENT with "levels"), else on a small test bundle. Screenshots of each step
# in portrait and landscape land in OUT.
#   two_machines.sh QUILLMOSS SERVER MAKE_CONTENT CONTENT SCRIPTS OUT
set -euo pipefail
game=$1 server=$2 make_content=$3 content=$4 scripts=$5 out=$6
rm -rf "$out"
mkdir -p "$out"
cd "$out"
if [ ! -f "$content/levels" ]; then
    content=$PWD/serve
    "$make_content" "$content" 1 3 720 480 >/dev/null
fi
. "$scripts/serve.sh"
serve "$server" "$content"
for machine in first second; do
    echo "== $machine machine"
    "$game" --headless --data-dir "data-$machine" --content-url "$url" --network wifi \
        --script "$scripts/two_machines_$machine.qms"
done
# One account, one saved game at the server; each machine kept its own session.
grep -q 'POST /api/accounts 201' server.log
grep -q 'POST /api/sessions 200' server.log
grep -q 'PUT /api/players/1/saves/autosave 200' server.log
[ -f data-first/services-token.json ] && [ -f data-second/services-token.json ]
! grep -rq 'lantern-boats' data-first data-second
