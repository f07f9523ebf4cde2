# Shell functions for the tests that drive the real window from outside with
# xdotool and read back what the X server shows. Sourced; each script
# defines fail() itself.

# The visible window whose title matches the pattern (a regular expression),
# waited for up to 20 seconds; "" when none came.
window_named() {
  timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}
# The colour of a point of a window, as "r g b", from the X server's picture of it.
colour_at() {
  xwd -silent -id "$1" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
h = struct.unpack(">25I", data[:100])
header_size, depth, width, height = h[0], h[3], h[4], h[5]
byte_order, bpp, bpl, masks, ncolors = h[7], h[11], h[12], h[14:17], h[19]
assert bpp == 32, "a 32-bit picture expected, got %d" % bpp
x, y = int(sys.argv[1]), int(sys.argv[2])
offset = header_size + ncolors * 12 + y * bpl + x * 4
pixel = struct.unpack("<I" if byte_order == 0 else ">I", data[offset:offset + 4])[0]
def channel(mask):
    shift = (mask & -mask).bit_length() - 1
    return (pixel & mask) >> shift
print(*(channel(m) for m in masks))
' "$2" "$3"
}
expect_colour() {
  local got
  got=$(colour_at "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5: the page's colour at $2,$3 is $got, not $4"
}
# Waits up to 20 seconds for a point of a window to take a colour; false
# when it did not.
wait_for_colour() {
  local _
  for _ in $(seq 100); do
    [ "$(colour_at "$1" "$2" "$3" 2>/dev/null)" = "$4" ] && return 0
    sleep 0.2
  done
  return 1
}
# Waits up to 5 seconds for a process to end; false when it still runs.
wait_for_exit() {
  local _
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
