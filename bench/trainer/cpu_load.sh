#!/usr/bin/env bash
# CPU load and wake-ups of the trainer in the window, under Xvfb, over SECONDS seconds
# (default 10) after a settling second: while `trainer 203` waits for the answer to its
# first task, and while the pause screen animates (pause_loop).
# Usage: bench/trainer/cpu_load.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
. "$(dirname "$0")/../cpu_share.sh"
export PC_AUDIO=${PC_AUDIO:-off} PC_LPT1=${PC_LPT1:-file:/dev/null}
measure "task wait" 1 "$secs" "$build/trainer/trainer" 203
measure "pause" 1 "$secs" "$build/bench/trainer/pause_loop"
