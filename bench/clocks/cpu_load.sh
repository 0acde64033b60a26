#!/usr/bin/env bash
# CPU load and wake-ups of the three clock programs while their clock runs with the real
# clock: the share of one core used in SECONDS seconds (default 10) after a settling second,
# and how often its threads were woken per second, headless and in the window under Xvfb.
# Usage: bench/clocks/cpu_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
run_ms=$(((secs + 3) * 1000))
# CPU nanoseconds and times switched to, over all threads (the scheduler's own counts).
schedstat() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1; runs += $3} END {print ns, runs}'; }
measure() {  # video program keys
  local video=$1 program=$2 keys=$3
  PC_VIDEO=$video PC_KEYS="$keys" "$build/clocks/$program" >/dev/null 2>&1 </dev/null &
  local pid=$!
  sleep 1
  local a b
  a=$(schedstat "$pid")
  sleep "$secs"
  b=$(schedstat "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$a" -v b="$b" -v s="$secs" -v p="$program" -v v="$video" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "%-10s %-8s %5.2f %% of a core %6.0f wake-ups/s\n", p, v,
      100 * (y[1] - x[1]) / 1e9 / s, (y[2] - x[2]) / s }'
}
export PC_AUDIO=${PC_AUDIO:-off}
unset PC_CLOCK
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
# Past the introduction or the time input to the running clock. Headless the clock runs in a
# scripted wait that ends with Esc; in the window the script is used up at once and the real
# keyboard is tested, as when a child sits in front of it, until the run is ended.
measure headless clockhands " {wait $run_ms}{Esc}"
measure headless clockset "{Enter}{Enter} {wait $run_ms}{Esc}"
measure headless clockread "{wait $run_ms}x"
measure window clockhands " "
measure window clockset "{Enter}{Enter} "
measure window clockread ""
