#!/usr/bin/env bash
# Takes the screenshot of the operator console that README shows: the
# announcer on a 1366 x 768 screen (Xvfb with openbox for the title bar), the
# local voice writing into a WAV file, OBS switched off, one legacy line sent
# to the relay so the panels show an announcement.
#   scripts/console-screenshot.sh build/dev/bin/tamsel_gui docs/operator-console-1366x768.png
set -euo pipefail
program="$(realpath "$1")"
picture="$(realpath -m "$2")"
display=":${TAMSEL_SCREENSHOT_DISPLAY:-77}"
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

Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$display" openbox &
pids+=($!)
sleep 1
(cd "$work" && DISPLAY="$display" QT_QPA_PLATFORM=xcb TMPDIR="$work" "$program" >console.txt 2>&1) &
pids+=($!)
for _ in $(seq 100); do
  DISPLAY="$display" xdotool search --name "Tamsel GUI" >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 2
# One announcement through the legacy relay.
printf '%s\n' 'KolbreckANN-pass_data: {"athleteName": "Lef\u00e8vre, Anna", "division": "W3", "state": "FL", "passNumber": 1, "boatSpeedMph": 34, "ropeLength": "15"}' \
  >/dev/tcp/127.0.0.1/6002 || true
sleep 3
DISPLAY="$display" import -window root "$picture"
echo "wrote $picture"
