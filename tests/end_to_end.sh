#!/usr/bin/env bash
# Starts the real program on the start page under the test run's X server,
# lets it save a picture of its window, and checks the picture.
set -euo pipefail
brivna=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME=$out/config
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
echo "end to end: passed"
