#!/usr/bin/env bash
# CPU load of the trainer in the window, under Xvfb: the share of one core used in SECONDS
# seconds (default 10) after a settling time, while `trainer 203` waits for the answer to its
# first task, and while the pause screen animates (pause_loop).
# Usage: bench/trainer/cpu_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
hz=$(getconf CLK_TCK)
measure() {  # name settle-seconds command...
  local name=$1 settle=$2
  shift 2
  "$@" &
  local pid=$!
  sleep "$settle"
  local a b
  a=$(awk '{print $14 + $15}' /proc/$pid/stat)
  sleep "$secs"
  b=$(awk '{print $14 + $15}' /proc/$pid/stat)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" -v m="$name" \
    'BEGIN { printf "%-12s %6.2f %% of a core\n", m, 100 * d / hz / s }'
}
export PC_AUDIO=${PC_AUDIO:-off}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
# The title spiral takes about a second to draw; the wait starts after it.
measure "task wait" 3 "$build/trainer/trainer" 203
measure "pause" 1 "$build/bench/trainer/pause_loop"
