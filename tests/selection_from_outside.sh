#!/usr/bin/env bash
# Drives the real program from outside, as a user does, over the keyboard's
# walk through links and the selection of text: Tab three times and Enter
# open the third link, Shift+Tab goes back one, the fourth Tab goes into a
# form's field that keeps Ctrl+A and Ctrl+C, a drag over a sentence and
# Ctrl+C put exactly that sentence on the clipboard and the primary
# selection (read back with xclip, as another program pastes it).
set -euo pipefail
brivna=$1
here=$(cd "$(dirname "$0")" && pwd)
command -v xclip > /dev/null || { echo "selection_from_outside: xclip missing (scripts/install-deps installs it)" >&2; exit 1; }
out=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_CACHE_HOME=$out/cache
mkdir -p "$XDG_CONFIG_HOME/brivna"
printf '[Customize]\nTitle=yes\nAppName=Brivna\n' > "$XDG_CONFIG_HOME/brivna/kelbri.ini"

sentence='The quick sentence that goes to the clipboard.'
printf '%s' "<title>LinksPage</title><body bgcolor=#ffff00><p>$sentence" \
  '<p>Links: <a href=one.html>one</a>, <a href=two.html>two</a> and <a href=three.html>three</a>.' \
  '<form><input name=q value="words in the field"></form>' > "$out/links.html"
for n in One Two Three; do
  printf '%s' "<title>Page$n</title><body bgcolor=#0000ff><p>page $n" > "$out/$(echo "$n" | tr A-Z a-z).html"
done

fail() { echo "selection_from_outside: $*" >&2; tail -n 30 "$out/stdout" >&2; exit 1; }
# The window whose title holds the page's title (the frame adds the
# program's name, before or after it).
window_showing() {
  timeout 20 xdotool search --sync --onlyvisible --name "(^|[^A-Za-z])$1([^A-Za-z]|\$)" 2>/dev/null | head -n 1 || true
}
# The first row, down the middle of the window, in the page's colour: the
# top of the page below the bars.
page_top() {
  xwd -silent -id "$1" | python3 -B -c '
import sys
sys.path.insert(0, sys.argv[1])
import xwd_picture
picture = xwd_picture.read(sys.stdin.buffer)
x = picture.width // 2
print(next((y for y in range(picture.height) if picture.pixel(x, y) == (255, 255, 0)), -1))
' "$here"
}

"$brivna" "file://$out/links.html" > "$out/stdout" 2>&1 &
pid=$!
wid=$(window_showing LinksPage)
[ -n "$wid" ] || fail "no window showing LinksPage (output: $(cat "$out/stdout"))"
# No window manager runs here to give the new window the keyboard.
xdotool windowfocus --sync "$wid"
eval "$(xdotool getwindowgeometry --shell "$wid")"
sleep 0.5
top=$(page_top "$wid")
[ "$top" -ge 0 ] || fail "the page's colour is nowhere down the middle of the window"

# A click on the page, away from the text, gives it the keyboard.
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 40)) click 1
sleep 0.3

# Tab, Tab, Tab and Enter follow the third link.
xdotool key Tab Tab Tab Return
[ -n "$(window_showing PageThree)" ] || fail "Tab three times and Enter did not open the third link"
xdotool key b
[ -n "$(window_showing LinksPage)" ] || fail "B did not go back"
sleep 0.3

# Shift+Tab goes back: three forward, one back, on the second link.
xdotool key Tab Tab Tab shift+Tab Return
[ -n "$(window_showing PageTwo)" ] || fail "Shift+Tab did not go back to the second link"
xdotool key b
[ -n "$(window_showing LinksPage)" ] || fail "B did not go back"
sleep 0.3

# The fourth Tab goes into the form's field, whose Ctrl+A and Ctrl+C are its
# own; Tab from the field goes round to the first link.
xdotool key Tab Tab Tab Tab
sleep 0.3
xdotool key ctrl+a ctrl+c
sleep 0.3
copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = "words in the field" ] || fail "Ctrl+A, Ctrl+C in the field copied \"$copied\""
xdotool key Tab Return
[ -n "$(window_showing PageOne)" ] || fail "Tab from the field and Enter did not open the first link"
xdotool key b
[ -n "$(window_showing LinksPage)" ] || fail "B did not go back"
sleep 0.3

# A drag along the sentence's line, from the margin before it to the room
# after it, selects the sentence; Ctrl+C copies it.
line_y=$((Y + top + 8))
xdotool mousemove --sync $((X + 3)) "$line_y" mousedown 1
for step in 1 2 3 4; do
  xdotool mousemove --sync $((X + 3 + step * (WIDTH - 60) / 4)) "$line_y"
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3
[ -n "$(window_showing LinksPage)" ] || fail "the drag left the page"
primary=$(timeout 5 xclip -o -selection primary 2>/dev/null || true)
[ "$primary" = "$sentence" ] || fail "the primary selection holds \"$primary\", not the sentence"
xdotool key ctrl+c
sleep 0.3
copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = "$sentence" ] || fail "Ctrl+C put \"$copied\" on the clipboard, not the sentence"

# A click without a drag clears the selection: Ctrl+C then leaves the
# clipboard as it was.
printf 'untouched' | xclip -selection clipboard -loops 1 > /dev/null 2>&1
xdotool mousemove --sync $((X + 40)) "$line_y" click 1
sleep 0.3
xdotool key ctrl+c
sleep 0.3
copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = "untouched" ] || fail "Ctrl+C after a plain click copied \"$copied\""

xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "Ctrl+Q did not end the program"; fi
wait "$pid" || fail "the program ended with status $?"
pid=
echo "selection_from_outside: passed"
