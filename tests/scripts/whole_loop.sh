#!/usr/bin/env bash
# The whole offline loop through the real binary, headless, against quillmoss-server serving
# CONTENT (the built "levels" and "levels.manifest"), in three launches of the game on one data
# folder: loop_first.qms (loader, menu, map, level 6 opened and dumped), loop_win.qms (a hint,
# a wrong tap, a restart, the differences tapped at the centres the dump gave, the win, the map
# with the new stars and level 7 open) and loop_again.qms (the game started again: progress,
# hints and lives as they were left). Screenshots of every screen in portrait (1080 x 2340) and
# landscape (1920 x 1080) land in OUT. Without the built content it reports itself skipped (77).
#   whole_loop.sh QUILLMOSS SERVER CONTENT SCRIPTS OUT
set -euo pipefail
game=$1 server=$2 content=$3 scripts=$4 out=$5
if [ ! -f "$content/levels" ]; then
    echo "no built content in $content (cmake --build --preset dev --target content)"
    exit 77
fi
rm -rf "$out"
mkdir -p "$out"
cd "$out"
. "$scripts/serve.sh"
serve "$server" "$content"

launch() {  # SCRIPT: one launch of the game on the shared data folder
    echo "== $1"
    "$game" --headless --data-dir data --content-url "$url" --network wifi --script "$1" \
        2>>game.log || { echo "$1 failed; the game's log is in $out/game.log"; exit 1; }
}

# A player who has won levels 1 to 4 of the story mode with three stars each: the progress
# record's text form, set through the driver before the first launch loads anything.
python3 - "$scripts/loop_first.qms" first.qms <<'PY'
import json, sys
levels = []
for level in range(1, 100):
    for hard in (True, False):
        won = not hard and level <= 4
        levels.append({
            "Id": len(levels), "LevelId": level,
            "LevelTime": 120 if level < 30 else 90 if level < 60 else 60,
            "LevelStarsToUnlock": 15 * ((level - 1) // 6),
            "LevelStarsCount": 3 if won else -1,
            "LevelPlayedCount": 1 if won else 0, "LevelWinCount": 1 if won else 0,
            "LevelLoseCount": 0, "LevelBestTime": 40 if won else 0, "GameWin": won,
            "GameTimeLeft": 80 if won else 0, "GameStarsCount": 3 if won else 0,
            "HardMode": hard})
record = {"levelsCount": 99, "progress": levels, "achFirstLevelCompleted": True,
          "achStoreModeCompleted": False, "achHardModeCompleted": False,
          "achStoreModeCompletedAll": False, "achHardModeCompletedAll": False,
          "achAllCompleted": False, "life": 2}
text = json.dumps(record, separators=(",", ":"))
with open(sys.argv[2], "w") as out:
    out.write("pref string quillmoss-game-progress " + json.dumps(text) + "\n")
    out.write(open(sys.argv[1]).read())
PY
launch first.qms

# The differences of level 6 as the first launch drew them: a tap at the centre of each overlay
# on picture B, and one wrong tap on picture B well away from all of them.
python3 - "$scripts/loop_win.qms" win.qms level6-portrait.json <<'PY'
import json, sys
nodes = json.load(open(sys.argv[3]))["nodes"]
diffs = [n["rect"] for n in nodes
         if n["path"].startswith("CanvasMain/Pictures/CanvasB/B/Diff") and n["activeInHierarchy"]]
if not diffs:
    sys.exit("no differences on picture B in the dump")
bx, by, bw, bh = next(n["rect"] for n in nodes if n["path"] == "CanvasMain/Pictures/CanvasB/B")

def clear(x, y, margin=40):
    return all(not (r[0] - margin <= x <= r[0] + r[2] + margin and
                    r[1] - margin <= y <= r[1] + r[3] + margin) for r in diffs)

misses = [(bx + bw * i / 10, by + bh * j / 10) for i in range(1, 10) for j in range(1, 10)]
miss = next(p for p in misses if clear(*p))
taps = "".join("tap %.1f %.1f\nwait 0.2\n" % (r[0] + r[2] / 2, r[1] + r[3] / 2) for r in diffs)
script = open(sys.argv[1]).read()
script = script.replace("#@miss\n", "tap %.1f %.1f\n" % miss).replace("#@taps\n", taps)
open(sys.argv[2], "w").write(script)
PY
launch win.qms

# The next launch comes 20 seconds after the hint was used ("Hint": its local time as text).
python3 - "$scripts/loop_again.qms" again.qms prefs-after-win.json <<'PY'
import datetime, json, sys
prefs = json.load(open(sys.argv[3]))
used = datetime.datetime.strptime(prefs["Hint"], "%m/%d/%Y %I:%M:%S %p")
then = used + datetime.timedelta(seconds=20)
script = open(sys.argv[1]).read().replace("#@now\n", then.strftime("now %Y-%m-%d %H:%M:%S\n"))
open(sys.argv[2], "w").write(script)
# The progress record as the win left it: level 6 won with three stars, one life left.
record = json.loads(prefs["quillmoss-game-progress"])
level6 = next(r for r in record["progress"] if r["LevelId"] == 6 and not r["HardMode"])
if level6["LevelStarsCount"] != 3 or not level6["GameWin"] or record["life"] != 1:
    sys.exit("the saved progress is not what the win left: %r, life %r" % (level6, record["life"]))
PY
launch again.qms
echo "screenshots in $out"
