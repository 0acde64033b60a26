#!/bin/sh
# Installing a disk set with setup against cp -r of the same files, plain and packed.
# Argument: the build directory. Prints one line per way, in milliseconds (best of 5).
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
for p in trainer/trainer games/computerguess100 games/computerguess1000 games/playerguess100 \
  games/playerguess1000 setup/setup tools/diskpack/diskpack; do
  cp "$build/$p" "$work/files/"
done
names=$(ls "$work/files")
for packing in plain PACK; do
  {
    printf '[SETUP]\r\nDEFDIR = C:\\ZIEL\r\n[FILES]\r\n'
    for n in $names; do printf '1:%s, , , %s\r\n' "$n" "$packing"; done
  } >"$work/SETUP.INF"
  rm -rf "$work/disks"
  "$build/tools/diskpack/diskpack" disks "$work/SETUP.INF" "$work/disks" --from "$work/files" \
    --from "$build/setup" >/dev/null
  best=
  for i in 1 2 3 4 5; do
    rm -rf "$work/c" && mkdir -p "$work/c"
    start=$(date +%s%N)
    (cd "$work/c" && PC_DRIVES="A=$work/disks;C=$work/c" PC_VIDEO=headless \
      PC_KEYS='{Enter}{Enter}{Enter}' "$work/disks/DISK1/setup" >/dev/null)
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  for n in $names; do
    cmp -s "$work/files/$n" "$work/c/ZIEL/$n" || { echo "$n not installed"; exit 1; }
  done
  echo "setup, $packing: $best ms for $(du -sb "$work/files" | cut -f1) bytes"
done
best=
for i in 1 2 3 4 5; do
  rm -rf "$work/copy"
  start=$(date +%s%N)
  cp -r "$work/files" "$work/copy"
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
done
echo "cp -r: $best ms"
