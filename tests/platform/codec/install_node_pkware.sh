#!/bin/sh
# Installs node-pkware, the second reference codec of the codec tests, into the build tree.
# Without npm or without the registry the tests that need it skip.
dir=$1
[ -x "$dir/node_modules/.bin/implode" ] && exit 0
if ! command -v npm >/dev/null 2>&1; then
  echo "npm not found: the node-pkware tests skip"
  exit 0
fi
mkdir -p "$dir"
if ! timeout 180 npm install --prefix "$dir" --no-audit --no-fund --no-save node-pkware@5.1.0 \
    >"$dir/install.log" 2>&1; then
  echo "npm install failed (see $dir/install.log): the node-pkware tests skip"
fi
exit 0
