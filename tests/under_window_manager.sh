#!/usr/bin/env bash
# Runs the window under a real window manager (openbox) on an X server of its
# own, as it runs on a desktop: the frame the manager adds changes the
# window's size after it is shown.
#  1. The real program starts on its start page, at the size of the screen
#     and at a size of its own, and the toolkit says nothing of widgets given
#     less room than they need (GTK's criticals and warnings, a negative
#     content size, pixman's invalid rectangles).
#  2. The window tests of gui_tests run under the manager too.
# Usage: under_window_manager.sh BRIVNA PAGES_DIR [GUI_TESTS]
set -euo pipefail
brivna=$1
pages=$2
gui_tests=${3:-}
if ! command -v openbox > /dev/null || ! command -v xvfb-run > /dev/null; then
  echo "under_window_manager: openbox or xvfb-run missing (scripts/install-deps installs them)"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data XDG_CACHE_HOME=$out/cache
# What the toolkit leaves at exit is not ours (as for the whole test run).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0}

cat > "$out/session" <<'EOF'
#!/usr/bin/env bash
# Inside the X server: the window manager, then the runs.
set -u
out=$1 brivna=$2 pages=$3 gui_tests=$4
openbox --config-file /dev/null > "$out/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm 2> /dev/null' EXIT
# The manager is there once it names itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" || {
  echo "under_window_manager: the window manager did not start" >&2; cat "$out/openbox.log" >&2; exit 1; }
status=0
n=0
for size in "" 800x600; do
  n=$((n + 1))
  args=(--screenshot "$out/shot$n.png")
  [ -n "$size" ] && args+=(--size "$size")
  timeout 60 "$brivna" "${args[@]}" "file://$pages/start.html" > "$out/stdout$n" 2> "$out/stderr$n" || {
    echo "under_window_manager: the program failed (size ${size:-of the screen})" >&2
    cat "$out/stderr$n" >&2; status=1; }
  grep -q "screenshot saved" "$out/stdout$n" || { echo "no screenshot (size ${size:-of the screen})" >&2; status=1; }
  if grep -E "Gtk-CRITICAL|Gtk-WARNING|Negative content|Invalid rectangle" "$out/stderr$n" >&2; then
    echo "under_window_manager: the toolkit complained (size ${size:-of the screen})" >&2
    status=1
  fi
done
if [ -n "$gui_tests" ]; then
  "$gui_tests" --gtest_filter='WindowFaults.*' || status=1
fi
exit $status
EOF
chmod +x "$out/session"
xvfb-run -a -s "-screen 0 1280x1024x24" "$out/session" "$out" "$brivna" "$pages" "$gui_tests"
