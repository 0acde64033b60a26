#!/usr/bin/env bash
# How much of the screen the picture fills in full screen: under Xvfb at 1280 x 800 and
# 1366 x 768 (the common school laptops; more sizes as arguments WxH), clockread (whose
# light red background covers the whole page) opened with PC_FULLSCREEN=on, then the screen
# read back (screen_extent) once the picture stands. Full screen is the window manager's
# to give (openbox runs in the Xvfb). Prints the picture's rectangle and how
# far its height is from the screen's; the picture at whole factors too (PC_SCALE=whole).
# Usage: bench/window/fill_screen.sh BUILD_DIR [WxH...]
set -euo pipefail
build=${1:?build directory}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1280x800 1366x768)
export PC_AUDIO=off
unset PC_CLOCK PC_KEYS PC_SCALE
one() {  # size scale-setting
  local size=$1 scale=$2
  xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    build=$1 scale=$2 size=$3
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1  # openbox takes the screen
    PC_FULLSCREEN=on PC_SCALE=$scale "$build/clocks/clockread" >/dev/null 2>&1 &
    pid=$!
    extent="0 0 0 0" last=""
    # The picture stands once two readings a second apart agree.
    for _ in $(seq 1 50); do
      sleep 0.5
      extent=$("$build/bench/window/screen_extent")
      [ "$extent" != "0 0 0 0" ] && [ "$extent" = "$last" ] && break
      last=$extent
    done
    kill $pid $wm 2>/dev/null || true
    wait $pid $wm 2>/dev/null || true
    read -r x y w h <<<"$extent"
    screenH=${size#*x}
    printf "%-9s %-7s picture %4d x %4d at (%d, %d), height %+d against the screen\n" \
      "$size" "${scale:-fill}" "$w" "$h" "$x" "$y" $((h - screenH))
  ' bash "$build" "$scale" "$size"
}
for size in "${sizes[@]}"; do
  one "$size" ""
  one "$size" whole
done
