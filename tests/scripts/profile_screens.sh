#!/usr/bin/env bash
# The main menu's profile panel through the real binary against quillmoss-server: a player
# signs up and opens the panel at five screen shapes. Screenshots land in OUT.
#   profile_screens.sh QUILLMOSS SERVER MAKE_CONTENT SCRIPTS OUT
set -euo pipefail
game=$1 server=$2 make_content=$3 scripts=$4 out=$5
rm -rf "$out"
mkdir -p "$out"
cd "$out"
"$make_content" serve 1 3 720 480 >/dev/null
. "$scripts/serve.sh"
serve "$server" "$PWD/serve"
"$game" --headless --data-dir data --content-url "$url" --network wifi \
    --script "$scripts/profile_panel.qms"
