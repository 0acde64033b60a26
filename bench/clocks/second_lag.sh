#!/usr/bin/env bash
# How soon after the clock's whole second clockread shows the new second: its digital readout
# is traced (PC_TRACE to a pipe) as it is drawn, and the moment each new second's readout
# arrives is taken against the wall clock's whole second (local time lies whole seconds from
# UTC). Over SECONDS seconds (default 10), in the window under Xvfb and headless; prints the
# largest and the middle lag in milliseconds.
# Usage: bench/clocks/second_lag.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
secs=${2:-10}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
export PC_AUDIO=off
unset PC_CLOCK PC_KEYS
lags() {  # video
  local last="" n=0 lag
  local -a all=()
  while IFS=$'\t' read -r kind _ _ _ _ _ text; do
    [[ $kind == text && $text =~ ^[0-9]{2}\ :\ [0-9]{2}\ :\ [0-9]{2}$ ]] || continue
    lag=${EPOCHREALTIME#*.}
    [[ $text == "$last" ]] && continue
    last=$text
    n=$((n + 1))
    [ "$n" -le 1 ] && continue  # the first readout comes at the start, not at a second
    all+=($((10#$lag / 1000)))
    [ "$n" -gt "$secs" ] && break
  done
  printf '%s\n' "${all[@]}" | sort -n | awk -v v="$1" '{ a[NR] = $1 } END {
    printf "%-9s %d seconds: lag at most %d ms, middle %d ms\n", v, NR, a[NR], a[int((NR + 1) / 2)] }'
}
for video in window headless; do
  keys=""
  [ "$video" = headless ] && keys="{wait $(((secs + 3) * 1000))}x"
  PC_VIDEO=$video PC_KEYS=$keys PC_TRACE=/dev/stdout "$build/clocks/clockread" 2>/dev/null | lags "$video" || true
done
