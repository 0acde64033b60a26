#!/bin/sh
# Updating a complete installation from the suite's own disks (build/disks).
#   sh bench/setup/update.sh BUILD [OLD_SETUP]
# 1. The time of a complete installation, best of 5, with this setup and, when given, with
#    another setup binary (an earlier build) on a copy of the same disks, in one run.
# 2. kill -9 at 25 random moments during an update over a complete installation: afterwards
#    every program must be the old or the new one and start (--version).
set -eu
build=$1
old=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/disks" "$work/new"
keys='{Enter}{Enter}A:\DISK2\{Enter}A:\DISK3\{Enter}{Enter}'
programs="mathe trainer clockhands clockset clockread computerguess100 computerguess1000 playerguess100 playerguess1000"

install() { # disks folder, target drive folder
  (cd "$2" && PC_DRIVES="A=$1;C=$2" PC_VIDEO=headless PC_KEYS="$keys" "$1/DISK1/setup" >/dev/null)
}
once() { # disks folder: milliseconds of one installation onto an empty drive
  rm -rf "$work/c" && mkdir -p "$work/c"
  start=$(date +%s%N)
  install "$1" "$work/c"
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}
min() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
# Best of 15, the two setups taking turns, so that a busy moment of the machine hits both.
bestNew= bestOld=
for i in $(seq 1 15); do
  bestNew=$(min "$bestNew" "$(once "$work/new")")
  if [ -n "$old" ]; then
    [ -d "$work/old" ] || { cp -r "$build/disks" "$work/old"; cp "$old" "$work/old/DISK1/setup"; }
    bestOld=$(min "$bestOld" "$(once "$work/old")")
  fi
done
[ -z "$old" ] || echo "complete installation, earlier setup: $bestOld ms"
echo "complete installation, this setup: $bestNew ms"

# The old installation: the same programs, each with one byte more, so old and new differ.
rm -rf "$work/c" && mkdir -p "$work/c"
install "$work/new" "$work/c"
for p in $programs; do
  cp "$work/c/WOBBEL/$p" "$work/$p.new"
  cp "$work/$p.new" "$work/$p.old" && printf '\0' >>"$work/$p.old"
done
total=$bestNew
good=0
for round in $(seq 1 25); do
  for p in $programs; do cp "$work/$p.old" "$work/c/WOBBEL/$p"; done
  delay=$(awk -v t="$total" -v s="$round" 'BEGIN { srand(s * 7919); printf "%.3f", rand() * t / 1000 }')
  (cd "$work/c" && PC_DRIVES="A=$work/new;C=$work/c" PC_VIDEO=headless PC_KEYS="$keys" \
    exec "$work/new/DISK1/setup" >/dev/null 2>&1) &
  pid=$!
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  ok=1
  for p in $programs; do
    f="$work/c/WOBBEL/$p"
    if ! cmp -s "$f" "$work/$p.old" && ! cmp -s "$f" "$work/$p.new"; then
      echo "round $round ($delay s): $p is neither the old nor the new one"; ok=0
    elif ! "$f" --version >/dev/null 2>&1; then
      echo "round $round ($delay s): $p does not start"; ok=0
    fi
  done
  good=$((good + ok))
done
echo "kill -9 at 25 random moments: $good of 25 leave every program old or new and starting"
