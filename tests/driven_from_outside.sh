#!/usr/bin/env bash
# Drives the real program from outside the process, as a user does: X events
# from xdotool (a click on a link, the B key, the File menu by its mnemonics
# and the file dialog), and checks what the window shows: its title and the
# colour of the page, read back from the X server.
set -euo pipefail
brivna=$1
out=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_CACHE_HOME=$out/cache
# The file dialog keeps its own settings in memory, not in the desktop's.
export GSETTINGS_BACKEND=memory
mkdir -p "$XDG_CONFIG_HOME/brivna"
# The frame's title names the page shown.
printf '[Customize]\nTitle=yes\nAppName=Brivna\n' > "$XDG_CONFIG_HOME/brivna/kelbri.ini"

# The first page is one large link (a picture that is not there, with its
# size given), so that a click in the middle of the view follows it.
printf '%s' '<title>First</title><body bgcolor=#ffff00><a href=second.html>' \
  '<img src=missing.gif width=4000 height=4000 alt=GO></a>' > "$out/first.html"
printf '%s' '<title>Second</title><body bgcolor=#0000ff><p>second' > "$out/second.html"
printf '%s' '<title>Third</title><body bgcolor=#00c000><p>third' > "$out/third.html"

fail() { echo "driven_from_outside: $*" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x_helpers.sh
source "$here/x_helpers.sh"

"$brivna" "file://$out/first.html" > "$out/stdout" 2>&1 &
pid=$!
wid=$(window_named "^Brivna - First$")
[ -n "$wid" ] || fail "no window titled \"Brivna - First\" (output: $(cat "$out/stdout"))"
# No window manager runs here to give the new window the keyboard.
xdotool windowfocus --sync "$wid"
eval "$(xdotool getwindowgeometry --shell "$wid")"
middle_x=$((WIDTH / 2))
middle_y=$((HEIGHT * 2 / 3))
sleep 0.5
expect_colour "$wid" "$middle_x" "$middle_y" "255 255 0" "the first page"

# A click on the link shows the linked page.
xdotool mousemove --sync $((X + middle_x)) $((Y + middle_y)) click 1
[ -n "$(window_named "^Brivna - Second$")" ] || fail "the click on the link did not show the second page"
sleep 0.3
expect_colour "$wid" "$middle_x" "$middle_y" "0 0 255" "the second page"

# B goes back.
xdotool key b
[ -n "$(window_named "^Brivna - First$")" ] || fail "B did not go back to the first page"

# Ctrl+F opens Find, and does not go forward; Escape closes it and leaves
# the keyboard with the page, whose F goes forward again.
xdotool key ctrl+f
find=$(window_named "^Find$")
[ -n "$find" ] || fail "Ctrl+F did not open the Find dialog"
xdotool windowfocus --sync "$find"
sleep 0.3
xdotool key Escape
sleep 0.5
[ -n "$(window_named "^Brivna - First$")" ] || fail "Ctrl+F went forward"
xdotool key f
[ -n "$(window_named "^Brivna - Second$")" ] || fail "F after closing Find did not go forward"
# Alt+Left goes back.
xdotool key alt+Left
[ -n "$(window_named "^Brivna - First$")" ] || fail "Alt+Left did not go back"

# File, Open Local File, by the keyboard: Alt+F opens the File menu (the
# page's F acts only alone), the arrow picks the second item; the path is
# typed into the toolkit's file dialog.
xdotool key alt+f
sleep 0.5
xdotool key Down
sleep 0.2
xdotool key Return
dialog=$(window_named "^Open Local File$")
[ -n "$dialog" ] || fail "F10, Down, Down, Return did not open the \"Open Local File\" dialog"
xdotool windowfocus --sync "$dialog"
sleep 0.3
# Ctrl+L opens the dialog's location field first: typed into the file list,
# the first characters could go before the field had come up (on a loaded
# machine), and Return could take a completion still being offered.
xdotool key ctrl+l
sleep 0.5
xdotool type --delay 30 "$out/third.html"
sleep 1
xdotool key Return
[ -n "$(window_named "^Brivna - Third$")" ] || fail "the file chosen in the dialog was not opened"
sleep 0.3
xdotool windowfocus --sync "$wid"
expect_colour "$wid" "$middle_x" "$middle_y" "0 192 0" "the third page"

# Ctrl+Q ends the program.
xdotool key ctrl+q
wait_for_exit "$pid" || fail "Ctrl+Q did not end the program"
wait "$pid" || fail "the program ended with status $? (output: $(cat "$out/stdout"))"
pid=
echo "driven_from_outside: passed"
