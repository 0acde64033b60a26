#!/bin/sh
# Builds the script and INI fuzz harness with clang against the built platform libraries and
# runs it for a bounded time. Arguments: source tree, work directory, seconds, the platform's
# libraries (the platform and its desktop backends). Exit 77 (skipped) without clang.
set -eu
src=$1 work=$2 seconds=$3
shift 3
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: fuzzing skipped"
  exit 77
fi
mkdir -p "$work/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" "$src/tests/setup/install/fuzz_ini.cpp" $(ls "$src"/setup/*.cpp | grep -v /main.cpp) \
  -Wl,--start-group "$@" -Wl,--end-group $(pkg-config --libs sdl2 x11 ncursesw libpng cairo zlib) -o "$work/fuzz_ini"
printf '[SETUP]\r\nTITLE = "x"\r\n[Pfade]\r\nDir=alt\r\n[FILES]\r\n1:A.EXE, "a,b", SUB\r\n' \
  >"$work/corpus/seed"
cd "$work"
exec ./fuzz_ini -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 corpus
