#!/usr/bin/env bash
# Synthesises the game's six effects and its music loop with sox into OUT (Ogg Vorbis, 44.1 kHz
# mono): make_sounds.sh OUT. Every note is shaped by a short fade in and out, so each clip
# starts and ends in silence; the music is a whole number of bars whose last note has died
# away before the loop point, so the seam does not click.
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
rate=(-r 44100 -c 1)

# tone NAME SECONDS SYNTH-ARGS... : one enveloped note
tone() {
    local name=$1 len=$2
    shift 2
    sox -n "${rate[@]}" "$tmp/$name.wav" synth "$len" "$@" fade q 0.004 "$len" 0.03
}
# join OUT PARTS... : the parts one after the other
join() {
    local dst=$1
    shift
    sox "$@" "$tmp/$dst.wav"
}

# click: a short, soft wooden tick
tone click 0.06 pluck E6 gain -6
sox "$tmp/click.wav" "$out/click.ogg" lowpass 5000 norm -3

# success: two rising bell notes
tone s1 0.12 pluck C6
tone s2 0.32 pluck G6
join success "$tmp/s1.wav" "$tmp/s2.wav"
sox "$tmp/success.wav" "$out/success.ogg" reverb 30 norm -2

# wrong: a low buzz that falls
tone wrong 0.28 square 220-150 gain -12
sox "$tmp/wrong.wav" "$out/wrong.ogg" lowpass 1800 norm -4

# hint: a sparkling upward sweep
tone hint 0.45 sine 900-2400 gain -6
sox "$tmp/hint.wav" "$out/hint.ogg" tremolo 18 60 reverb 40 norm -4

# gameWin: a bright arpeggio ending on a held chord
tone w1 0.12 pluck C5
tone w2 0.12 pluck E5
tone w3 0.12 pluck G5
sox -n "${rate[@]}" "$tmp/w4.wav" synth 0.9 pluck C6 pluck E6 pluck G6 remix - fade q 0.004 0.9 0.4
join gameWin "$tmp/w1.wav" "$tmp/w2.wav" "$tmp/w3.wav" "$tmp/w4.wav"
sox "$tmp/gameWin.wav" "$out/gameWin.ogg" gain -4 reverb 40 norm -2

# gameOver: a gentle falling three-note phrase
tone o1 0.22 triangle G4 gain -4
tone o2 0.22 triangle E4 gain -4
tone o3 0.6 triangle C4 gain -4
join gameOver "$tmp/o1.wav" "$tmp/o2.wav" "$tmp/o3.wav"
sox "$tmp/gameOver.wav" "$out/gameOver.ogg" reverb 30 norm -3

# music: a calm loop of four bars at 96 beats a minute (0.625 s a beat): a plucked melody over
# soft sine chords. Each bar is exactly 2.5 s; notes fade out before their bar ends.
beat=0.625
melody=(A4 C5 E5 C5  G4 B4 D5 B4  F4 A4 C5 A4  E4 G4 B4 D5)
chords=("A3 E4" "G3 D4" "F3 C4" "E3 B3")
parts=()
for bar in 0 1 2 3; do
    read -r lo hi <<<"${chords[$bar]}"
    sox -n "${rate[@]}" "$tmp/pad$bar.wav" synth 2.5 sine "$lo" sine "$hi" remix - gain -16 \
        fade q 0.3 2.5 0.5
    notes=()
    for n in 0 1 2 3; do
        name=m${bar}_$n
        sox -n "${rate[@]}" "$tmp/$name.wav" synth $beat pluck "${melody[$((bar * 4 + n))]}" \
            gain -8 fade q 0.004 $beat 0.25
        notes+=("$tmp/$name.wav")
    done
    sox "${notes[@]}" "$tmp/mel$bar.wav"
    sox -m "$tmp/pad$bar.wav" "$tmp/mel$bar.wav" "$tmp/bar$bar.wav"
    parts+=("$tmp/bar$bar.wav")
done
sox "${parts[@]}" "$tmp/music.wav"
sox "$tmp/music.wav" "$out/music.ogg" norm -6
