#!/usr/bin/env bash
# The announcer's window on a real X screen (Xvfb, with openbox for the title
# bar), OBS switched off and the local voice writing into a WAV file:
#   scripts/console-on-screen.sh screenshot build/dev/bin/tamsel_gui docs/operator-console-1366x768.png
#     takes README's picture of the console on a 1366 x 768 screen, after one
#     legacy line sent to the relay;
#   scripts/console-on-screen.sh check build/dev/bin/tamsel_gui
#     checks that the window with its frame fits a 1366 x 768 screen at 100 %
#     and a 1920 x 1080 screen at 150 %, with room for a task bar.
# Exits 77 (skipped) when Xvfb, openbox or xdotool is missing.
set -euo pipefail
mode="$1"
program="$(realpath "$2")"
for tool in Xvfb openbox xdotool xprop xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

display=":$((70 + $$ % 20))"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/tamselSettings.json" <<'JSON'
{"events": [{"eventId": "26U042", "subEventId": "LAKE 1", "status": "Active",
             "outputPrefix": "KolbreckANN", "lakeTarget": "Kolbreck Lake"}],
 "obs": {"host": ""},
 "speech": {"engine": "local", "fallback": "none", "output": {"module": "wav", "device": "announcements.wav"}},
 "pronunciations": {"Lef\u00e8vre": "Le fev ruh"}}
JSON

# Starts the screen and the announcer on it (scale factor $2); sets `window`.
start() {
  local screen="$1" scale="$2"
  Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY="$display" openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  (cd "$work" && exec env DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" TMPDIR="$work" \
     "$program" >"$work/console.txt" 2>&1) &
  pids+=($!)
  window=""
  for _ in $(seq 150); do
    window="$(DISPLAY="$display" xdotool search --name "Tamsel GUI" 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the window never showed"; cat "$work/console.txt"; exit 1; }
  sleep 2
}

stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

# The window's outer size in screen pixels, frame and title bar included.
outer_size() {
  local geometry extents width height left right top bottom
  geometry="$(DISPLAY="$display" xdotool getwindowgeometry --shell "$window")"
  width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
  height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
  extents="$(DISPLAY="$display" xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  read -r left right top bottom <<<"${extents:-0 0 0 0}"
  echo "$((width + left + right)) $((height + top + bottom))"
}

case "$mode" in
  screenshot)
    picture="$(realpath -m "$3")"
    start 1366x768 1
    # One announcement through the legacy relay.
    printf '%s\n' 'KolbreckANN-pass_data: {"athleteName": "Lef\u00e8vre, Anna", "division": "W3", "state": "FL", "passNumber": 1, "boatSpeedMph": 34, "ropeLength": "15"}' \
      >/dev/tcp/127.0.0.1/6002 || true
    sleep 3
    DISPLAY="$display" import -window root "$picture"
    echo "wrote $picture"
    ;;
  check)
    task_bar=48
    failed=0
    for case in "1366 768 1" "1920 1080 1.5"; do
      read -r screen_width screen_height scale <<<"$case"
      start "${screen_width}x${screen_height}" "$scale"
      read -r width height <<<"$(outer_size)"
      echo "${screen_width} x ${screen_height} at ${scale}: the window takes ${width} x ${height}"
      if [ "$width" -gt "$screen_width" ] || [ "$height" -gt $((screen_height - task_bar)) ]; then
        echo "does not fit"
        failed=1
      fi
      stop
    done
    exit "$failed"
    ;;
  *)
    echo "usage: $0 screenshot|check PROGRAM [PICTURE]" >&2
    exit 2
    ;;
esac
