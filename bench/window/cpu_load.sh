#!/usr/bin/env bash
# CPU load and wake-ups of programs waiting in the window, under Xvfb, over SECONDS seconds
# (default 10) after a settling second: the three modes of window_wait and, when built,
# trainer 203 waiting for its answer.
# Usage: bench/window/cpu_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
. "$(dirname "$0")/../cpu_share.sh"
export PC_AUDIO=${PC_AUDIO:-off} PC_LPT1=${PC_LPT1:-file:/dev/null}
for mode in key text clock; do measure "$mode" 1 "$secs" "$build/bench/window/window_wait" "$mode"; done
if [ -x "$build/trainer/trainer" ]; then measure "trainer 203" 1 "$secs" "$build/trainer/trainer" 203; fi
