#!/bin/sh
# Builds the explode fuzz harness with clang and runs it for a bounded time.
# Arguments: source tree, work directory, seconds. Exit 77 (skipped) without clang.
set -eu
src=$1 work=$2 seconds=$3
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi
mkdir -p "$work/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" "$src/tests/platform/codec/fuzz_explode.cpp" "$src/platform/codec/explode.cpp" \
  "$src/platform/codec/implode.cpp" "$src/platform/codec/dcl_format.cpp" -o "$work/fuzz_explode"
# Seeds: the short reference stream in both literal modes.
printf '\000\004\202\044\045\217\200\177' >"$work/corpus/binary"
printf '\001\006\202\044\045\217\200\177' >"$work/corpus/ascii"
cd "$work"
exec ./fuzz_explode -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  corpus
