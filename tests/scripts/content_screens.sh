#!/usr/bin/env bash
# Driver scripts played through the real binary on the built content: serves CONTENT (the
# folder with "levels" and "levels.manifest") with quillmoss-server on a free loopback port and
# runs each named script of SCRIPTS headless; screenshots land in OUT. Without the built
# content (the `content` target) it reports itself skipped (77).
#   content_screens.sh QUILLMOSS SERVER CONTENT SCRIPTS OUT SCRIPT...
set -euo pipefail
game=$1 server=$2 content=$3 scripts=$4 out=$5
shift 5
if [ ! -f "$content/levels" ]; then
    echo "no built content in $content (cmake --build --preset dev --target content)"
    exit 77
fi
rm -rf "$out"
mkdir -p "$out"
cd "$out"
. "$scripts/serve.sh"
serve "$server" "$content"
for script in "$@"; do
    echo "== $script"
    "$game" --headless --data-dir "data-$script" --content-url "$url" --network wifi \
        --script "$scripts/$script.qms"
done
