#!/usr/bin/env bash
# A real OBS Studio beside a test command: Debian's obs-studio (obs-websocket 5
# built in), headless under Xvfb, in a private network namespace whose only
# interface is loopback, so neither OBS's own start-up requests nor anything the
# command does can leave the machine. A private mount namespace gives Xvfb its
# own X socket folder, so it never touches another X server's.
#
#   run-obs-peer.sh check            says whether the peer can run here (exit 0) or why not
#   run-obs-peer.sh install          installs OBS Studio and Xvfb from Debian when missing
#   run-obs-peer.sh run [--] CMD...  starts OBS, runs CMD in its namespace, stops OBS;
#                                    exits with CMD's status
#
# CMD finds OBS through OBS_PEER_HOST (127.0.0.1), OBS_PEER_PORT and
# OBS_PEER_PASSWORD (new for each run), and the X display that OBS uses in
# OBS_PEER_DISPLAY. It reaches loopback only: build first.
# OBS_PEER_LOG names OBS's log (one line per WebSocket session opened and
# closed), OBS_PEER_PID its process, for a test that stops it (SIGSTOP, a
# hung OBS) or kills it.
# OBS's scene collection holds the announcer's six overlay inputs.
# Environment: OBS_PEER_PORT (4455), OBS_PEER_READY_SECONDS (60),
# OBS_PEER_KEEP=1 keeps the run's folder (configuration and OBS's log).
set -euo pipefail

self="$(readlink -f "${BASH_SOURCE[0]}")"
port="${OBS_PEER_PORT:-4455}"
ready_seconds="${OBS_PEER_READY_SECONDS:-60}"
packages=(obs-studio xvfb libgl1-mesa-dri fonts-dejavu-core iproute2)
collection=TamselOverlay
text_inputs=(MessageEvent MessageMid MessageTop MessageBoard MessageOrder)
colour_input=MessageBoardColor

say() { echo "[obs-peer] $*" >&2; }
fail() { say "$*"; exit 1; }

[[ $port =~ ^[0-9]+$ ]] && (( port > 0 && port < 65536 )) || fail "OBS_PEER_PORT must be a TCP port"
[[ $ready_seconds =~ ^[0-9]+$ ]] || fail "OBS_PEER_READY_SECONDS must be whole seconds"

missing_packages() {
  local package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
  done
}

# The unshare options that give this user a private network and mount
# namespace: as root directly, otherwise inside a user namespace.
namespace_options() {
  if unshare --net --mount --propagation private true 2>/dev/null; then
    echo "--net --mount --propagation private"
  elif unshare --user --map-root-user --net --mount --propagation private true 2>/dev/null; then
    echo "--user --map-root-user --net --mount --propagation private"
  else
    return 1
  fi
}

cmd_check() {
  command -v unshare >/dev/null || fail "unshare (util-linux) is missing"
  namespace_options >/dev/null || fail "no private network namespace here: run as root, or allow unprivileged user namespaces"
  local missing
  missing="$(missing_packages | tr '\n' ' ')"
  if [[ -n $missing && $(id -u) != 0 ]]; then
    fail "${missing}not installed, and installing them needs root"
  fi
  say "can run here${missing:+ (installs ${missing% })}"
}

cmd_install() {
  local missing
  missing="$(missing_packages | tr '\n' ' ')"
  [[ -z $missing ]] && return 0
  [[ $(id -u) == 0 ]] || fail "installing ${missing}needs root"
  say "installing ${missing}"
  DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >&2
}

# ---------------------------------------------------------------- configuration
json_text_input() {  # $1 = name
  printf '{"id": "text_ft2_source", "versioned_id": "text_ft2_source_v2", "name": "%s", "enabled": true, ' "$1"
  printf '"settings": {"text": "", "font": {"face": "DejaVu Sans", "size": 36, "style": "Book", "flags": 0}}}'
}

scene_collection() {
  local items="" sources="" name id=0
  for name in "$colour_input" "${text_inputs[@]}"; do
    id=$((id + 1))
    items+="${items:+, }{\"name\": \"$name\", \"id\": $id, \"visible\": true, \"pos\": {\"x\": 40.0, \"y\": $((id * 100)).0}}"
  done
  for name in "${text_inputs[@]}"; do sources+=", $(json_text_input "$name")"; done
  cat <<JSON
{
  "name": "$collection",
  "current_scene": "Overlay",
  "current_program_scene": "Overlay",
  "scene_order": [{"name": "Overlay"}],
  "current_transition": "Cut",
  "transitions": [],
  "groups": [],
  "sources": [
    {"id": "scene", "versioned_id": "scene", "name": "Overlay", "enabled": true,
     "settings": {"id_counter": $id, "custom_size": false, "items": [$items]}},
    {"id": "color_source", "versioned_id": "color_source_v3", "name": "$colour_input", "enabled": true,
     "settings": {"color": 4281558681, "width": 150, "height": 30}}$sources
  ]
}
JSON
}

# OBS's own settings: no first-start wizard (FirstRun plus a LastVersion),
# obs-websocket on with authentication (FirstLoad=false, or it makes up its
# own password), and a small, slow canvas that software rendering keeps up with.
write_configuration() {  # $1 = folder, $2 = password
  local obs="$1/config/obs-studio"
  mkdir -p "$1/home" "$1/run" "$obs/basic/profiles/$collection" "$obs/basic/scenes" \
           "$obs/plugin_config/obs-websocket"
  chmod 700 "$1/run"
  cat > "$obs/global.ini" <<INI
[General]
FirstRun=true
LastVersion=486539266
EnableAutoUpdates=false
ConfirmOnExit=false
Pre19Defaults=false
Pre21Defaults=false
Pre23Defaults=false
Pre24.1Defaults=false

[Basic]
Profile=$collection
ProfileDir=$collection
SceneCollection=$collection
SceneCollectionFile=$collection

[BasicWindow]
SysTrayEnabled=false
PreviewEnabled=false

[OBSWebSocket]
FirstLoad=false
ServerEnabled=true
ServerPort=$port
AlertsEnabled=false
AuthRequired=true
ServerPassword=$2
INI
  # obs-websocket 5.5 and later read their settings from here instead.
  cat > "$obs/plugin_config/obs-websocket/config.json" <<JSON
{"first_load": false, "server_enabled": true, "server_port": $port, "alerts_enabled": false,
 "auth_required": true, "server_password": "$2"}
JSON
  cat > "$obs/basic/profiles/$collection/basic.ini" <<INI
[General]
Name=$collection

[Video]
BaseCX=1280
BaseCY=720
OutputCX=1280
OutputCY=720
FPSType=1
FPSInt=10

[Output]
Mode=Simple
INI
  scene_collection > "$obs/basic/scenes/$collection.json"
}

# ---------------------------------------------------------------- inside the namespaces
xvfb_pid=""
obs_pid=""
ready_at=""
peer_display=""

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

gone_within() {  # $1 = pid, $2 = tenths of a second
  local i
  for ((i = 0; i < $2; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

start_obs() {  # $1 = folder
  local folder="$1" display i
  ip link set lo up
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777,size=1m tamsel-obs-x11 /tmp/.X11-unix
  port_open && fail "something already listens on 127.0.0.1:$port in the new namespace"

  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 200; i++)); do
    [[ -s $folder/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(tail -n 3 "$folder/xvfb.log")"
    sleep 0.05
  done
  display="$(tr -dc '0-9' <"$folder/display")"
  [[ -n $display ]] || fail "Xvfb named no display"
  peer_display=":$display"

  env HOME="$folder/home" XDG_CONFIG_HOME="$folder/config" XDG_RUNTIME_DIR="$folder/run" \
      DISPLAY=":$display" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 \
      obs --multi --disable-updater --disable-missing-files-check --collection "$collection" --profile "$collection" \
      >"$folder/obs.log" 2>&1 </dev/null &
  obs_pid=$!
  for ((i = 0; i < ready_seconds * 20; i++)); do
    port_open && { ready_at=$SECONDS; say "OBS (pid $obs_pid) listens on 127.0.0.1:$port"; return 0; }
    kill -0 "$obs_pid" 2>/dev/null || { tail -n 20 "$folder/obs.log" >&2; fail "OBS ended before it listened"; }
    sleep 0.05
  done
  tail -n 20 "$folder/obs.log" >&2
  fail "OBS did not listen on port $port within ${ready_seconds} s"
}

# OBS shuts down cleanly on SIGINT, but only once its window is set up, which
# ends a moment after its WebSocket port opens: so wait a little, and repeat
# the SIGINT once. SIGTERM and SIGKILL only when it does not end.
stop_obs() {
  if [[ -n $obs_pid ]] && kill -0 "$obs_pid" 2>/dev/null; then
    if [[ -n $ready_at ]]; then
      while ((SECONDS - ready_at < 2)); do sleep 0.2; done
    fi
    kill -INT "$obs_pid" 2>/dev/null || true
    gone_within "$obs_pid" 50 || kill -INT "$obs_pid" 2>/dev/null || true
    gone_within "$obs_pid" 150 || { say "OBS ignored SIGINT: terminating it"; kill -TERM "$obs_pid" 2>/dev/null || true; }
    gone_within "$obs_pid" 50 || kill -KILL "$obs_pid" 2>/dev/null || true
    wait "$obs_pid" 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    gone_within "$xvfb_pid" 50 || kill -KILL "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  obs_pid=""
  xvfb_pid=""
}

inside() {  # $1 = folder, $2 = password, rest = command
  local folder="$1" password="$2" status=0
  shift 2
  trap stop_obs EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  start_obs "$folder"
  OBS_PEER_HOST=127.0.0.1 OBS_PEER_PORT="$port" OBS_PEER_PASSWORD="$password" OBS_PEER_DISPLAY="$peer_display" \
    OBS_PEER_LOG="$folder/obs.log" OBS_PEER_PID="$obs_pid" "$@" || status=$?
  exit "$status"
}

# ---------------------------------------------------------------- outside
cmd_run() {
  [[ ${1:-} == -- ]] && shift
  (( $# > 0 )) || fail "run needs a command"
  local options folder password status=0
  options="$(namespace_options)" || fail "no private network namespace here: run as root, or allow unprivileged user namespaces"
  [[ -z $(missing_packages) ]] || fail "OBS Studio is not installed: run-obs-peer.sh install"
  folder="$(mktemp -d "${TMPDIR:-/tmp}/tamsel-obs-peer.XXXXXX")"
  password="$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
  write_configuration "$folder" "$password"
  # shellcheck disable=SC2086
  unshare $options -- bash "$self" _inside "$folder" "$password" "$@" || status=$?
  if (( status != 0 )) && [[ -f $folder/obs.log ]]; then
    say "the last lines of OBS's log:"
    tail -n 15 "$folder/obs.log" >&2
  fi
  if [[ ${OBS_PEER_KEEP:-0} == 1 ]]; then say "kept $folder"; else rm -rf -- "$folder"; fi
  return "$status"
}

case "${1:-}" in
  check) cmd_check ;;
  install) cmd_install ;;
  run) shift; cmd_run "$@" ;;
  _inside) shift; inside "$@" ;;
  *) sed -n '2,17p' "$self" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
