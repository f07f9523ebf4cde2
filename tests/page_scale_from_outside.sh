#!/usr/bin/env bash
# The page's scale as the X server shows it, measured in the window's own
# pixels (xwd): the zoom keys and Ctrl with the wheel, sent as real X events
# by xdotool, lay the page out again larger and smaller; on a display that
# doubles its pixels (GDK_SCALE=2) or has twice the font resolution
# (Xft.dpi 192) the page's text and pictures are twice as large.
#
# The page: red text and a blue picture of 100 x 50 on yellow. What is
# measured: the box of the blue picture, exactly, and the height of the red
# capitals' ink.
set -euo pipefail
brivna=$1
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
pid=
keeper=
resources=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  if [ -n "$keeper" ]; then
    # The server's resources as they were.
    printf '%s\n' "$resources" | xrdb -nocpp -load 2>/dev/null || true
    kill "$keeper" 2>/dev/null || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_CACHE_HOME=$out/cache
mkdir -p "$XDG_CONFIG_HOME/brivna"
printf '[Customize]\nTitle=yes\nAppName=Brivna\n' > "$XDG_CONFIG_HOME/brivna/kelbri.ini"

fail() { echo "page_scale_from_outside: $*" >&2; exit 1; }

# A blue PNG of 100 x 50.
python3 - "$out/blue.png" <<'EOF'
import struct, sys, zlib
w, h = 100, 50
raw = b"".join(b"\0" + b"\x00\x00\xff" * w for _ in range(h))
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
EOF
printf '%s' '<title>Scale</title><body bgcolor=#ffff00 text=#ff0000>' \
  '<p>HHHHHHHH HHHHHHHH<p><img src=blue.png></body>' > "$out/page.html"

# shellcheck source=x_helpers.sh
source "$here/x_helpers.sh"
# "left top right bottom" of the blue picture, and the height of the red
# ink, inside the page (the part of the window that is yellow): the bars
# above it have colours of their own.
measure() {
  xwd -silent -id "$1" | python3 -B -c '
import sys
sys.path.insert(0, sys.argv[1])
import xwd_picture
picture = xwd_picture.read(sys.stdin.buffer)
width, height = picture.width, picture.height
rows = picture.rows()
def box(test, within=None):
    x0, y0, x1, y1 = within or (0, 0, width, height)
    xs, ys = [], []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if test(rows[y][x]):
                xs.append(x); ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1
page = box(lambda c: c[0] > 240 and c[1] > 240 and c[2] < 16)
if not page:
    print("none"); sys.exit()
blue = box(lambda c: c[2] > 200 and c[0] < 60 and c[1] < 60, page)
red = box(lambda c: c[0] > 200 and c[1] < 110 and c[2] < 60, page)
print(*(blue or (0, 0, 0, 0)), red[3] - red[1] if red else 0)
' "$here"
}

# Starts the program on the page with the environment given, and sets wid.
start() {
  env "$@" "$brivna" --size 500x400 "file://$out/page.html" > "$out/stdout" 2>&1 &
  pid=$!
  wid=$(window_named "^Brivna - Scale$")
  [ -n "$wid" ] || fail "no window titled \"Brivna - Scale\" ($*) (output: $(cat "$out/stdout"))"
  xdotool windowfocus --sync "$wid"
  sleep 1
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
# The picture's size ("W H") and the ink height now.
sizes() {
  read -r left top right bottom ink <<< "$(measure "$wid")"
  echo "$((right - left)) $((bottom - top)) $ink"
}
expect_picture() {
  local got
  got=$(sizes)
  read -r w h ink <<< "$got"
  { [ "${w:-0}" -ge $(($1 - 1)) ] && [ "$w" -le $(($1 + 1)) ] &&
    [ "$h" -ge $(($2 - 1)) ] && [ "$h" -le $(($2 + 1)) ]; } ||
    fail "$3: the picture is ${w}x${h}, not $1x$2"
  echo "$ink"
}

# --- Zoom keys and the wheel, at 100% first.
start
ink100=$(expect_picture 100 50 "at 100%")
[ "$ink100" -ge 8 ] || fail "no red text found (ink $ink100)"
xdotool key ctrl+plus
sleep 0.5
ink110=$(expect_picture 110 55 "Ctrl+plus")
xdotool key ctrl+plus
sleep 0.5
ink125=$(expect_picture 125 63 "Ctrl+plus twice")
[ "$ink125" -gt "$ink100" ] || fail "the text did not grow with the zoom ($ink100 to $ink125)"
xdotool key ctrl+minus
sleep 0.5
expect_picture 110 55 "Ctrl+minus" > /dev/null
xdotool key ctrl+0
sleep 0.5
ink_back=$(expect_picture 100 50 "Ctrl+0")
[ "$ink_back" = "$ink100" ] || fail "Ctrl+0 did not give the text its size back ($ink_back, not $ink100)"
xdotool key ctrl+equal
sleep 0.5
expect_picture 110 55 "Ctrl+=" > /dev/null
xdotool key ctrl+KP_Add
sleep 0.5
expect_picture 125 63 "Ctrl with the keypad's +" > /dev/null
xdotool key ctrl+KP_Subtract ctrl+KP_Subtract ctrl+KP_Subtract
sleep 0.5
expect_picture 90 45 "Ctrl with the keypad's - three times" > /dev/null
# The pointer over the page, Ctrl held: the wheel up zooms in, down out.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT * 3 / 4))
xdotool keydown ctrl click 4 keyup ctrl
sleep 0.5
expect_picture 100 50 "Ctrl and the wheel up" > /dev/null
xdotool keydown ctrl click 4 click 4 keyup ctrl
sleep 0.5
expect_picture 125 63 "Ctrl and the wheel up twice" > /dev/null
xdotool keydown ctrl click 5 keyup ctrl
sleep 0.5
expect_picture 110 55 "Ctrl and the wheel down" > /dev/null
# The wheel alone scrolls and leaves the zoom alone.
xdotool click 5
sleep 0.5
expect_picture 110 55 "the wheel alone" > /dev/null
stop

# --- A display that doubles its pixels: GDK_SCALE=2.
start GDK_SCALE=2
ink=$(expect_picture 200 100 "GDK_SCALE=2")
{ [ "$ink" -ge $((2 * ink100 - 2)) ] && [ "$ink" -le $((2 * ink100 + 2)) ]; } ||
  fail "GDK_SCALE=2: the text's ink is $ink pixels high, not twice $ink100"
stop

# --- Twice the font resolution (Xft.dpi 192), without GDK_SCALE. The X
# server forgets its resources when its last client leaves: a client stays.
if command -v xrdb > /dev/null; then
  xprop -root -spy > /dev/null 2>&1 &
  keeper=$!
  sleep 0.3
  resources=$(xrdb -query 2>/dev/null || true)
  printf 'Xft.dpi:\t192\n' | xrdb -nocpp -merge
  start
  ink=$(expect_picture 200 100 "Xft.dpi 192")
  { [ "$ink" -ge $((2 * ink100 - 2)) ] && [ "$ink" -le $((2 * ink100 + 2)) ]; } ||
    fail "Xft.dpi 192: the text's ink is $ink pixels high, not twice $ink100"
  stop
else
  echo "page_scale_from_outside: no xrdb (x11-xserver-utils): Xft.dpi not tried"
fi
echo "page_scale_from_outside: passed"
