#!/usr/bin/env bash
# CPU load and wake-ups of the three clock programs while their clock runs with the real
# clock, over SECONDS seconds (default 10) after a settling second, headless and in the
# window under Xvfb; and, for comparison, bare loops that sleep a second and 10 ms at a time:
# the cost of one and of a hundred wake-ups a second on this machine.
# Usage: bench/clocks/cpu_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
run_ms=$(((secs + 3) * 1000))
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
. "$(dirname "$0")/../cpu_share.sh"
export PC_AUDIO=${PC_AUDIO:-off}
unset PC_CLOCK
measure "1 sleep a second" 1 "$secs" perl -e 'select(undef, undef, undef, 1) while 1'
measure "100 sleeps a second" 1 "$secs" perl -e 'select(undef, undef, undef, 0.01) while 1'
# Past the introduction or the time input to the running clock. Headless the clock runs in a
# scripted wait that ends with Esc; in the window the script is used up at once and the real
# keyboard is tested, as when a child sits in front of it, until the run is ended.
clock() {  # video program keys
  measure "$2 $1" 1 "$secs" env PC_VIDEO="$1" PC_KEYS="$3" "$build/clocks/$2"
}
clock headless clockhands " {wait $run_ms}{Esc}"
clock headless clockset "{Enter}{Enter} {wait $run_ms}{Esc}"
clock headless clockread "{wait $run_ms}x"
clock window clockhands " "
clock window clockset "{Enter}{Enter} "
clock window clockread ""
