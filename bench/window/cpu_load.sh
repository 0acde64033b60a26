#!/usr/bin/env bash
# CPU load of programs waiting in the window, under Xvfb: the share of one core used in
# SECONDS seconds (default 10) after a settling second. Measures the three modes of
# window_wait and, when built, trainer 203 waiting for its answer.
# Usage: bench/window/cpu_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
export PC_AUDIO=${PC_AUDIO:-off} PC_LPT1=${PC_LPT1:-file:/dev/null}
hz=$(getconf CLK_TCK)
measure() {  # label, command...
  local label=$1
  shift
  "$@" &
  local pid=$! a b
  sleep 1
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$secs"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" -v m="$label" \
    'BEGIN { printf "%-12s %6.2f %% of a core\n", m, 100 * d / hz / s }'
}
for mode in key text clock; do measure "$mode" "$build/bench/window/window_wait" "$mode"; done
if [ -x "$build/trainer/trainer" ]; then measure "trainer 203" "$build/trainer/trainer" 203; fi
