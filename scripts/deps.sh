#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libncurses-dev libpng-dev libcairo2-dev
  hershey-fonts-data console-data kbd
  libstorm-dev
  libsqlite3-dev sqlite3
  xvfb xauth xdotool tmux poppler-utils desktop-file-utils appstream fonts-dejavu-core
  cmark-gfm man-db dpkg-dev lintian
  emscripten chromium
  # Klassenzimmer (the school server): HTTP, PostgreSQL (its tests start their own), JSON, crypto, DNS-SD
  libcpp-httplib-dev libpq-dev postgresql-15 nlohmann-json3-dev libsodium-dev libavahi-client-dev
)
# node-pkware, a reference codec of the tests, and puppeteer-core, which drives chromium in
# the browser edition's tests, come through npm; any Node.js from 18 on will do.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
