#!/usr/bin/env bash
# How long the trainer's timed drawing takes in the window under Xvfb, with the real clock:
# the pause screen's line animation (1200 steps of 15 ms, 18 s by its own count) at the
# scales 1, 2 and 4, and the title spiral (its 127 circle pairs, after the blip). Times are
# taken from the trace as it is written: from the first step's wait to the blip after the
# last, and from the end of the blip to the title text drawn after the spiral.
# Usage: bench/trainer/timing.sh BUILD_DIR [SCALES...]
set -euo pipefail
build=${1:?build directory}
shift
scales=("$@")
[ ${#scales[@]} -gt 0 ] || scales=(1 2 4)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 2600x2000x24" "$0" "$build" "${scales[@]}"
fi
export PC_AUDIO=${PC_AUDIO:-off} PC_LPT1=${PC_LPT1:-file:/dev/null} PC_TRACE=/dev/stdout
unset PC_CLOCK PC_KEYS

# Reads trace lines and prints the seconds from the first line matching START to the first
# later line matching END; then ends the traced program.
between() {  # start-pattern end-pattern pid-file
  local start=$1 end=$2 t0='' t1=''
  while IFS= read -r line; do
    if [ -z "$t0" ]; then
      [[ $line == $start ]] && t0=$EPOCHREALTIME
    elif [[ $line == $end ]]; then
      t1=$EPOCHREALTIME
      break
    fi
  done
  kill "$(cat "$3")" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f s", b - a }'
}

pidfile=$(mktemp)
trap 'rm -f "$pidfile"' EXIT
for scale in "${scales[@]}"; do
  s=$(PC_SCALE=$scale sh -c 'echo $$ >"$1"; exec "$2"' sh "$pidfile" "$build/bench/trainer/pause_loop" |
    between $'delay\t15' $'tone\t*' "$pidfile") || true
  echo "pause animation, scale $scale: $s"
done
for scale in "${scales[@]}"; do
  s=$(PC_SCALE=$scale sh -c 'echo $$ >"$1"; exec "$2" 203' sh "$pidfile" "$build/trainer/trainer" |
    between 'quiet' $'text\t*\tDr. Wobbel' "$pidfile") || true
  echo "title spiral, scale $scale: $s"
done
