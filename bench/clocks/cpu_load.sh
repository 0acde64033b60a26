#!/usr/bin/env bash
# CPU load of the three clock programs while their clock runs with the real clock: the share
# of one core used in SECONDS seconds (default 10) after a settling second, headless and in
# the window under Xvfb.
# Usage: bench/clocks/cpu_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
hz=$(getconf CLK_TCK)
run_ms=$(((secs + 3) * 1000))
measure() {  # video program keys
  local video=$1 program=$2 keys=$3
  PC_VIDEO=$video PC_KEYS="$keys" "$build/clocks/$program" >/dev/null 2>&1 &
  local pid=$!
  sleep 1
  local a b
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$secs"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v d=$((b - a)) -v hz="$hz" -v s="$secs" -v p="$program" -v v="$video" \
    'BEGIN { printf "%-10s %-8s %6.2f %% of a core\n", p, v, 100 * d / hz / s }'
}
export PC_AUDIO=${PC_AUDIO:-off}
unset PC_CLOCK
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
for video in headless window; do
  # Past the introduction or the time input to the running clock, which then runs until Esc.
  measure "$video" clockhands " {wait $run_ms}{Esc}"
  measure "$video" clockset "{Enter}{Enter} {wait $run_ms}{Esc}"
  measure "$video" clockread "{wait $run_ms}x"
done
