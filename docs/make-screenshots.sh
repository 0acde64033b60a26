#!/usr/bin/env bash
# Makes the pictures of docs/guide.md anew: every program run headless under a key script,
# its screen written by the program itself (PC_SNAPSHOT and {snap} in PC_KEYS); the worksheet
# is the trainer's own PDF, turned into a picture with pdftoppm.
#   docs/make-screenshots.sh [BUILD_DIR]     (default: build/release, built when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
out=$root/docs/images
if [ ! -x "$build/chooser/mathe" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWOBBEL_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The same pictures on every run: no display, no sound, a fixed simulated clock, and a
# Lernstand of the pictures' own, never the user's.
export PC_VIDEO=headless PC_AUDIO=off PC_CLOCK=2024-03-04T10:00:00 XDG_DATA_HOME="$work/data"
unset PC_TRACE PC_LPT1 PC_DRIVES PC_SCALE PC_LERNSTAND PC_CHILD

shot() {  # shot NAME KEYS PROGRAM [ARGS...]: runs the program; "@" in KEYS takes the picture
  local name=$1 keys=${2//@/"{snap $out/$1.png}"}
  shift 2
  PC_KEYS="$keys" PC_SNAPSHOT="$work/end.png" "$@" >/dev/null 2>"$work/err" || true
  [ -f "$out/$name.png" ] || { echo "no picture $name: $(cat "$work/err")" >&2; exit 1; }
}

# mathe: the menu, once on the first and once on the third and fourth school year.
shot mathe '@{Esc}' "$build/chooser/mathe"
shot mathe-klasse3-4 '{Right}{Right}{Down}{Down}{Down}{Down}{Down}{Down}@{Esc}' \
  "$build/chooser/mathe"
shot mathe-uhr-und-spiele '{Left}{Left}{Down}{Down}{Down}@{Esc}' \
  "$build/chooser/mathe"

# The Lernstand of a child who practised on some of the last days: comparisons (each task
# answered with <, > and = in turn, so some at the first try and some later) and even and
# odd numbers (J, then N).
practise() {  # practise DAY TOPIC TASKS KEYS-OF-ONE-TASK
  local keys="{wait 3000}" i
  for ((i = 0; i < $3; ++i)); do keys+="$4{wait 300}{Enter}{wait 300}"; done
  PC_CHILD=Anna PC_CLOCK="$1T16:00:00" PC_KEYS="$keys{Esc}" "$build/trainer/trainer" "$2" \
    >/dev/null 2>&1 || true
}
for day in 2024-02-21 2024-02-22 2024-02-26 2024-02-28 2024-03-01 2024-03-04; do
  practise $day 201 6 '<{wait 300}>{wait 300}='
  practise $day 435 5 'J{wait 300}N'
done
practise 2024-02-27 230 6 '<{wait 300}>{wait 300}='
PC_CHILD=Anna shot mathe-lernstand '{Left}{Down}@{Esc}' "$build/chooser/mathe"

# The trainer: a task with the answer typed, a praise after a right answer, a times table.
shot trainer-aufgabe '{wait 3000}5{wait 500}@{Esc}' \
  "$build/trainer/trainer" 203
shot trainer-lob '{wait 3000}5{Enter}{wait 800}@{Esc}' \
  "$build/trainer/trainer" 203
shot trainer-einmaleins '{wait 3000}@{Esc}' \
  "$build/trainer/trainer" 107

# The worksheet: R prints it; the PDF goes through pdftoppm.
if command -v pdftoppm >/dev/null; then
  PC_LPT1="pdf:$work/blatt.pdf" PC_KEYS='{wait 2000}R{wait 3000}{Esc}' "$build/trainer/trainer" 305 >/dev/null || true
  pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/blatt.pdf" "$out/rechenblatt"
fi

# The clocks.
for clock in clockhands clockset clockread; do
  if [ -x "$build/clocks/$clock" ]; then
    shot "$clock" '{wait 3000}@{Esc}' "$build/clocks/$clock"
  fi
done

# The games.
shot computerguess '{wait 500}{Enter}{wait 500}V{wait 500}H{wait 500}@{Esc}' \
  "$build/games/computerguess100"
shot playerguess '{wait 500}50{Enter}{wait 500}25{Enter}{wait 500}@{Esc}' \
  "$build/games/playerguess100"

# setup from the installation disks the build lays out, into an empty drive C.
if [ -f "$build/disks/DISK1/SETUP.INF" ]; then
  mkdir -p "$work/c"
  cp -r "$build/disks" "$work/disks"
  (cd "$work/c" && export PC_DRIVES="A=$work/disks;C=$work/c"
    shot setup-willkommen '{wait 500}@{Esc}{wait 500}{Enter}' "$work/disks/DISK1/setup"
    shot setup-verzeichnis '{wait 500}{Enter}{wait 500}@{Esc}{wait 500}{Enter}' "$work/disks/DISK1/setup")
fi
ls "$out"
