#!/usr/bin/env bash
# A page that arrives slowly, from a server that holds back its second part
# until the test lets it go, and the real program driven from outside:
#  1. the page shows while it arrives, and is shown whole once the rest came;
#  2. Stop (the C key) keeps on screen what arrived, as the page shown;
#  3. Ctrl+Q during the load stops it and ends the program.
set -euo pipefail
brivna=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x_helpers.sh
source "$here/x_helpers.sh"
out=$(mktemp -d)
server= pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT
fail() { echo "held_pages: $*" >&2; [ -f "$out/stdout" ] && cat "$out/stdout" >&2; exit 1; }
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_CACHE_HOME=$out/cache

python3 "$here/peers/held_page.py" "$out/release" > "$out/port" &
server=$!
for _ in $(seq 100); do [ -s "$out/port" ] && break; sleep 0.05; done
[ -s "$out/port" ] || fail "the held-page server did not start"
url="http://127.0.0.1:$(cat "$out/port")/held.html"
yellow="255 255 0"

# Starts the program on the held page and waits until the window shows the
# page's first part (its yellow) while the server still holds the rest.
start_held() {
  rm -f "$out/release"
  "$brivna" "$url" > "$out/stdout" 2>&1 &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$pid" --name '(^| - )Brivna$' 2>/dev/null |
        head -n 1 || true)
  [ -n "$wid" ] || fail "$1: no window came"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  middle_x=$((WIDTH / 2))
  middle_y=$((HEIGHT * 2 / 3))
  wait_for_colour "$wid" "$middle_x" "$middle_y" "$yellow" ||
    fail "$1: the first part of the page was not shown while the rest was held back"
  [ ! -e "$out/release" ] || fail "$1: released too early"
  # No window manager runs here to give the window the keyboard.
  xdotool windowfocus --sync "$wid"
  sleep 0.3
}
quit() {
  xdotool key ctrl+q
  wait_for_exit "$pid" || fail "$1: Ctrl+Q did not end the program"
  wait "$pid" || fail "$1: the program ended with status $?"
  pid=
}

# 1. The rest arrives: the page is shown for good, titled after itself.
start_held "arriving"
[ "$(xdotool getwindowname "$wid")" = "Brivna" ] ||
  fail "arriving: the window was titled \"$(xdotool getwindowname "$wid")\" before the page had all arrived"
touch "$out/release"
[ -n "$(window_named '^Held - Brivna$')" ] || fail "arriving: the whole page was not shown"
expect_colour "$wid" "$middle_x" "$middle_y" "$yellow" "arriving"
quit "arriving"

# 2. Stop keeps what arrived: the page is shown for good though the rest
#    never came.
start_held "stopped"
xdotool key c
[ -n "$(window_named '^Held - Brivna$')" ] || fail "stopped: what arrived was not kept as the page"
[ ! -e "$out/release" ] || fail "stopped: released"
expect_colour "$wid" "$middle_x" "$middle_y" "$yellow" "stopped"
quit "stopped"

# 3. Closing during the load ends the program; the server still holds.
start_held "closing"
quit "closing"
echo "held_pages: passed"
