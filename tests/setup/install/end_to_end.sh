#!/bin/sh
# End to end in a terminal: diskpack lays out a disk set, setup installs it from the first
# disk under tmux with a disk change in the middle; then the installed tree, SETUP.LOG and
# the INI file are compared with what they must be, and the installed trainer runs.
# Argument: the build directory. Exit 77 (skipped) without tmux.
set -eu
build=$1
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux not found: skipped"
  exit 77
fi
work=$(mktemp -d)
sock="$work/tmux.sock"
[ -n "${KEEP:-}" ] || trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/files" "$work/c"
cp "$build/trainer/trainer" "$build/games/computerguess100" "$work/files/"
printf 'Viel Spa\341!\r\n' >"$work/files/LIESMICH.TXT"
printf '%s\r\n' \
  '[SETUP]' \
  'TITLE = "Dr. Wobbel"' \
  'CAPTION = "Installation"' \
  'Welcome = "Willkommen zur Probe!"' \
  'DIR = "Zielverzeichnis:"' \
  'DEFDIR = C:\WOBBEL' \
  'Disk = "Bitte %s einlegen."' \
  'EXIT = "Installation beendet."' \
  'ERROR = "Installation abgebrochen."' \
  '[DISKS]' \
  '1 = DISK1, Diskette 1' \
  '2 = DISK2, Diskette 2' \
  '[FILES]' \
  '2:computerguess100, Ratespiel, SPIELE, PACK' \
  '1:trainer, Rechentrainer, , PACK' \
  '2:LIESMICH.TXT, Liesmich, , PACK ASCII' \
  '[INI]' \
  'C:\WOBBEL.INI, Installation, Verzeichnis, {DIR}' >"$work/SETUP.INF"
"$build/tools/diskpack/diskpack" disks "$work/SETUP.INF" "$work/disks" --from "$work/files" \
  --from "$build/setup" >/dev/null

tmux -S "$sock" new-session -d -x 100 -y 30 \
  "cd '$work/c' && PC_DRIVES='A=$work/disks;C=$work/c' '$work/disks/DISK1/setup'; echo \$? >'$work/rc.txt'; sleep 60"
screen() { tmux -S "$sock" capture-pane -p; }
waitFor() {
  i=0
  until screen | grep -q -- "$1"; do
    i=$((i + 1))
    if [ $i -gt 200 ]; then
      echo "timed out waiting for: $1"
      screen
      exit 1
    fi
    sleep 0.1
  done
}
keys() { tmux -S "$sock" send-keys "$@"; }

waitFor "Willkommen zur Probe!"
keys Enter
waitFor "Zielverzeichnis:"
keys Enter
# The files of disk 2 are not on disk 1: the request names the disk, the path is edited.
waitFor "Bitte Diskette 2 einlegen."
keys End BSpace BSpace BSpace BSpace BSpace BSpace
keys -l 'DISK2\'
keys Enter
waitFor "Installation beendet."
keys Enter
i=0
until [ -s "$work/rc.txt" ]; do
  i=$((i + 1))
  [ $i -gt 100 ] && { echo "setup did not end"; screen; exit 1; }
  sleep 0.1
done

fail() {
  echo "FAILED: $1"
  exit 1
}
[ "$(cat "$work/rc.txt")" = 0 ] || fail "setup exit code $(cat "$work/rc.txt")"
# Back at the prompt, setup has said where the programs are.
screen | grep -qx -- "$work/c/WOBBEL" || fail "printed directory: $(screen)"
cmp -s "$work/files/trainer" "$work/c/WOBBEL/trainer" || fail "trainer differs"
cmp -s "$work/files/computerguess100" "$work/c/WOBBEL/SPIELE/computerguess100" ||
  fail "computerguess100 differs"
cmp -s "$work/files/LIESMICH.TXT" "$work/c/WOBBEL/LIESMICH.TXT" || fail "LIESMICH.TXT differs"
[ -x "$work/c/WOBBEL/trainer" ] && [ -x "$work/c/WOBBEL/SPIELE/computerguess100" ] ||
  fail "programs not executable"
[ ! -x "$work/c/WOBBEL/LIESMICH.TXT" ] || fail "text made executable"
expected_log=$(printf '%s\n' \
  'A:\DISK1\trainer -> C:\WOBBEL\trainer' \
  'A:\DISK2\LIESMICH.TXT -> C:\WOBBEL\LIESMICH.TXT' \
  'A:\DISK2\computerguess100 -> C:\WOBBEL\SPIELE\computerguess100')
[ "$(cat "$work/c/WOBBEL/SETUP.LOG")" = "$expected_log" ] ||
  fail "SETUP.LOG: $(cat "$work/c/WOBBEL/SETUP.LOG")"
[ "$(cat "$work/c/WOBBEL.INI")" = "$(printf '[Installation]\nVerzeichnis = C:\\WOBBEL')" ] ||
  fail "WOBBEL.INI: $(cat "$work/c/WOBBEL.INI")"
[ "$(find "$work/c" -type f | sort | sed "s|$work/c/||" | tr '\n' ' ')" = \
  "WOBBEL.INI WOBBEL/LIESMICH.TXT WOBBEL/SETUP.LOG WOBBEL/SPIELE/computerguess100 WOBBEL/trainer " ] ||
  fail "installed tree: $(find "$work/c" -type f)"
(cd "$work/c/WOBBEL" && XDG_DATA_HOME="$work/data" PC_VIDEO=headless PC_KEYS='{Esc}' ./trainer 203) || fail "installed trainer"
echo "1 passed, 0 failed"
