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
  xwd -silent -id "$1" | python3 -B -c '
import sys
sys.path.insert(0, sys.argv[1])
import xwd_picture
print(*xwd_picture.read(sys.stdin.buffer).pixel(int(sys.argv[2]), int(sys.argv[3])))
' "$(dirname "${BASH_SOURCE[0]}")" "$2" "$3"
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
