#!/usr/bin/env bash
# The headless commands of the real program: they run without a display and
# load no window library; everything else goes to the window program beside
# the program, with the same words.
set -euo pipefail
brivna=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_CACHE_HOME=$out/cache HOME=$out
headless=(env -u DISPLAY -u WAYLAND_DISPLAY)
fail() { echo "FAIL: $*" >&2; exit 1; }

# No window library is linked into the program users start.
if ldd "$brivna" | grep -E 'libwx_|libgtk|libgdk|libGL|libX11'; then fail "brivna links a window library"; fi

"${headless[@]}" "$brivna" --version > "$out/version" || fail "--version failed"
grep -Eqx 'brivna [0-9]+\.[0-9]{2}\.[0-9]{2}\.[0-9]{2}' "$out/version" || fail "--version printed: $(cat "$out/version")"
"${headless[@]}" "$brivna" --help > "$out/help" || fail "--help failed"
for word in --dump --width --screenshot -i -k -l --version; do
  grep -q -- " $word" "$out/help" || fail "--help does not mention $word"
done

printf '<title>T</title><h1>Headless</h1><p>Printed <b>without</b> a window.' > "$out/page.html"
"${headless[@]}" "$brivna" --dump --width 40 "$out/page.html" > "$out/dump" || fail "--dump failed"
grep -q 'Printed without a window.' "$out/dump" || fail "--dump printed: $(cat "$out/dump")"
set +e
"${headless[@]}" "$brivna" --dump > /dev/null 2> "$out/usage"
status=$?
set -e
[ "$status" -eq 2 ] && grep -q '^usage: brivna --dump' "$out/usage" || fail "--dump without an address: $status"

# Anything else becomes the window program beside the program, with the same
# words and the same process; a renamed program looks for its own name.
mkdir "$out/bin"
cp "$brivna" "$out/bin/kel"
cat > "$out/bin/kel-gui" <<'SH'
#!/bin/sh
echo "pid $$"
for word in "$0" "$@"; do echo "word $word"; done
SH
chmod +x "$out/bin/kel-gui"
(echo "launched $BASHPID"; exec "$out/bin/kel" -k "two words" http://example.com/) > "$out/gui"
launched=$(sed -n 's/^launched //p' "$out/gui")
grep -qx "pid $launched" "$out/gui" || fail "the window program ran in another process: $(cat "$out/gui")"
diff <(grep '^word' "$out/gui") - <<EXPECTED || fail "the window program got other words"
word $out/bin/kel-gui
word -k
word two words
word http://example.com/
EXPECTED

# Without a window program beside it (nor installed), a clear message.
rm "$out/bin/kel-gui"
set +e
"$out/bin/kel" http://example.com/ > /dev/null 2> "$out/error"
status=$?
set -e
[ "$status" -eq 1 ] || fail "no window program: status $status"
grep -q 'the window program could not be started' "$out/error" || fail "no window program: $(cat "$out/error")"
echo "headless commands: all checks passed"
