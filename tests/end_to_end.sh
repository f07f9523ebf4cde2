#!/usr/bin/env bash
# Starts the real program on the start page under the test run's X server,
# lets it save a picture of its window, and checks the picture.
set -euo pipefail
brivna=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_CACHE_HOME=$out/cache
timeout 60 "$brivna" --screenshot "$out/shot.png" --size 800x600 \
  "file://$build/pages/start.html" > "$out/stdout"
grep -q "screenshot saved" "$out/stdout"
[ -s "$out/shot.png" ]
# A PNG of the window's size.
python3 - "$out/shot.png" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read(24)
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
w, h = struct.unpack('>II', data[16:24])
assert w >= 700 and h >= 500, (w, h)
PY
# Shut-down wrote the two bar flags into the settings file.
grep -qi '^URL Display=yes' "$out/config/brivna/kelbri.ini"

# A page served by nginx over HTTP is shown: its background colour fills the
# view, and its text is there.
mkdir -p "$out/www" "$out/nginx"
printf '%s' '<title>Served</title><body bgcolor=#00c000 text=#ffffff><h1>Served by nginx</h1>' \
  '<p>A paragraph of white text on green.</body>' > "$out/www/page.html"
# nginx's workers run as another user when the tests run as root.
chmod 755 "$out" "$out/www"
chmod 644 "$out/www/page.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -e "s|@DIR@|$out/nginx|g" -e "s|@PORT@|$port|g" -e "s|@ROOT@|$out/www|g" \
  "$(dirname "$0")/peers/nginx.conf.in" > "$out/nginx/nginx.conf"
/usr/sbin/nginx -p "$out/nginx" -c "$out/nginx/nginx.conf" -e "$out/nginx/error.log" \
  -g 'daemon on;' 2> /dev/null
trap 'kill "$(cat "$out/nginx/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$out"' EXIT
timeout 60 "$brivna" --screenshot "$out/served.png" --size 640x480 \
  "http://127.0.0.1:$port/page.html" > "$out/stdout"
grep -q "screenshot saved" "$out/stdout"
python3 - "$out/served.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos, idat = 8, b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
assert depth == 8 and colour in (2, 6), (depth, colour)
step = 3 if colour == 2 else 4
raw, rows, prev = zlib.decompress(idat), [], bytearray(width * step)
for y in range(height):
    start = y * (width * step + 1)
    kind, line = raw[start], bytearray(raw[start + 1:start + 1 + width * step])
    for i in range(len(line)):
        a = line[i - step] if i >= step else 0
        b, c = prev[i], prev[i - step] if i >= step else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
def pixel(x, y):
    return tuple(rows[y][x * step:x * step + 3])
green = sum(pixel(x, y) == (0, 0xc0, 0) for y in range(height) for x in range(width))
# Smoothed glyph edges blend white into green: count the light pixels.
white = sum(min(pixel(x, y)) > 200 for y in range(40, height - 40) for x in range(width))
assert green > width * height // 3, ('the page background is missing', green)
assert white > 50, ('the page text is missing', white)
PY
# The page went into the disk cache, whose description shut-down wrote.
cache=$out/cache/brivna/cache
[ -f "$cache/cache.scd" ]
cmp -s "$cache"/sce*.htm "$out/www/page.html"

# The picture is taken once the page's pictures have come, and says when.
printf '#define d_width 8\n#define d_height 2\nstatic char d_bits[] = {0xff, 0xff};\n' \
  > "$out/www/dots.xbm"
printf '%s' '<title>Dots</title><p><img src=dots.xbm>' > "$out/www/dots.html"
timeout 60 "$brivna" --screenshot "$out/dots.png" --size 400x300 "file://$out/www/dots.html" \
  > "$out/stdout"
grep -q "the page and its pictures were painted [0-9]* ms after start" "$out/stdout"
# An address that cannot be loaded: its message goes to standard error and
# nothing waits for a person to close a box.
start=$(date +%s)
timeout 60 "$brivna" --screenshot "$out/missing.png" --size 400x300 "file://$out/no-such-page.html" \
  > "$out/stdout" 2> "$out/stderr"
[ $(( $(date +%s) - start )) -lt 20 ]
grep -q "The local file was not found" "$out/stderr"
grep -q "no page could be shown" "$out/stdout"

# SIGTERM (a session's logout, `kill`) ends the window as Exit does: the
# disk cache's description and the settings are written. First with the page
# shown, then in the middle of a load from a server that never answers.
window_of() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 && return 0
    sleep 0.1
  done
}
ends_within() {
  for _ in $(seq "$(( $2 * 10 ))"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
stalled=$(mktemp -d)
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4)
print(s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept(); held.append(c)
' > "$stalled/port" &
stall_pid=$!
trap 'kill "$stall_pid" 2>/dev/null; rm -rf "$stalled"; kill "$(cat "$out/nginx/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$out"' EXIT
for _ in $(seq 50); do [ -s "$stalled/port" ] && break; sleep 0.1; done
stall_port=$(cat "$stalled/port")
for case in shown loading; do
  rm -rf "$out/config" "$out/cache"
  mkdir -p "$out/config/brivna"
  printf '[Customize]\nTitle=yes\nAppName=Brivna\n' > "$out/config/brivna/kelbri.ini"
  if [ $case = shown ]; then
    "$brivna" "http://127.0.0.1:$port/page.html" > "$out/stdout" 2>&1 &
  else
    "$brivna" "http://127.0.0.1:$port/page.html" "http://127.0.0.1:$stall_port/never.html" \
      > "$out/stdout" 2>&1 &
  fi
  brivna_pid=$!
  wid=$(window_of "$brivna_pid")
  [ -n "$wid" ] || { echo "SIGTERM ($case): no window" >&2; exit 1; }
  sleep 1
  if [ $case = shown ]; then
    # Reload (R) asks the server past the fresh disk copy: the page edited
    # since is shown. (The edit is a second later than the copy.)
    sleep 1.1
    sed -i 's|<title>Served</title>|<title>Edited</title>|' "$out/www/page.html"
    xdotool windowfocus --sync "$wid" key r
    for _ in $(seq 50); do
      [ "$(xdotool getwindowname "$wid")" = "Brivna - Edited" ] && break
      sleep 0.1
    done
    [ "$(xdotool getwindowname "$wid")" = "Brivna - Edited" ] ||
      { echo "Reload showed \"$(xdotool getwindowname "$wid")\", not the page as edited" >&2; exit 1; }
  fi
  kill -TERM "$brivna_pid"
  ends_within "$brivna_pid" 20 || { gdb -p "$brivna_pid" -batch -ex "thread apply all bt 12" >&2 2>/dev/null; cat "$out/stdout" >&2; kill -KILL "$brivna_pid"; echo "SIGTERM ($case): still running" >&2; exit 1; }
  wait "$brivna_pid" || { echo "SIGTERM ($case): exit status $?" >&2; cat "$out/stdout" >&2; exit 1; }
  [ -f "$cache/cache.scd" ] || { echo "SIGTERM ($case): no cache description" >&2; exit 1; }
  cmp -s "$cache"/sce*.htm "$out/www/page.html" ||
    { echo "SIGTERM ($case): the cached copy is not the page served last" >&2; exit 1; }
  grep -qi '^URL Display=yes' "$out/config/brivna/kelbri.ini" ||
    { echo "SIGTERM ($case): settings not written" >&2; exit 1; }
done
echo "end to end: passed"
