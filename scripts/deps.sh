#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, when any is missing:
#   scripts/deps.sh run|web|package|test
# run: build and start the programs; web: build the browser edition; package: the Debian package,
# the web downloads and the school server; test: every test, the benchmarks and the sanitizer build.
set -euo pipefail

# Each group holds what its purpose adds; a new package goes into the first group that needs it.
# Building and running the programs: the compiler, the libraries, the fonts the build converts,
# the renderer of the guide's web pages.
group_run=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libncurses-dev libpng-dev libcairo2-dev
  libsqlite3-dev zlib1g-dev nlohmann-json3-dev  # the record reads the school's weekly plans
  hershey-fonts-data console-data
  cmark-gfm
)
# The browser edition: Debian's emscripten (with node), the minifier of its scripts, and the
# fonts it embeds.
group_web=(
  cmake emscripten nodejs terser nlohmann-json3-dev
  hershey-fonts-data console-data
)
# The school server (Klassenzimmer): HTTP, PostgreSQL's client, JSON, crypto, DNS-SD, and the QR
# codes on the join cards the teacher prints.
group_server=(
  libcpp-httplib-dev libpq-dev nlohmann-json3-dev libsodium-dev libavahi-client-dev libqrencode-dev
)
# The Debian package, made from a build of the programs and beside the web edition.
group_package=(
  dpkg-dev
)
# The tests: the frameworks, the tools that play a user, the validators, the browser.
group_test=(
  git clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  kbd libstorm-dev sqlite3
  xvfb xauth xdotool tmux poppler-utils desktop-file-utils appstream fonts-dejavu-core
  man-db lintian
  systemd  # systemd-analyze checks the server's unit
  chromium
  zbar-tools strace
  postgresql-15  # the server's tests start a database of their own
  openbox  # a window manager under Xvfb, for full screen in bench/window/fill_screen.sh
)

case ${1:-} in
  run) why="to build and start the programs"; groups=(run) ;;
  web) why="to build the browser edition"; groups=(web) ;;
  package) why="to make the Debian package and the web downloads"; groups=(run web server package) ;;
  test) why="to build and run the tests"; groups=(run web server package test) ;;
  *) echo "usage: scripts/deps.sh run|web|package|test" >&2; exit 2 ;;
esac
packages=()
for group in "${groups[@]}"; do
  declare -n list="group_$group"
  packages+=("${list[@]}")
  unset -n list
done
# node-pkware, a reference codec of the tests, and puppeteer-core, which drives chromium in
# the browser edition's tests, come through npm; any Node.js from 18 on will do.
if [ "$1" = test ] && ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "scripts/deps.sh: installing ${missing[*]} ($why)" >&2
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update >&2
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
  "${missing[@]}" >&2
