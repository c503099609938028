#!/usr/bin/env bash
# Debian's Chromium beside a test command, in a private network namespace
# whose only interface is loopback: the command starts the browser itself
# (headless, driven over the DevTools protocol through a pipe, so no
# debugging port is opened), and nothing the browser or the command sends
# can leave the machine.
#
#   run-chromium-peer.sh check            says whether the peer can run here (exit 0) or why not
#   run-chromium-peer.sh install          installs Chromium from Debian when it is missing
#   run-chromium-peer.sh run [--] CMD...  runs CMD in the namespace; exits with CMD's status,
#                                         or 77 (skipped) with the reason when it cannot run
#
# CMD finds the browser through CHROMIUM_PEER_BROWSER.
set -euo pipefail

self="$(readlink -f "${BASH_SOURCE[0]}")"
say() { echo "[chromium-peer] $*" >&2; }

browser() { command -v chromium || command -v chromium-browser || true; }

namespace_options() {
  if unshare --net true 2>/dev/null; then
    echo "--net"
  elif unshare --user --map-root-user --net true 2>/dev/null; then
    echo "--user --map-root-user --net"
  else
    return 1
  fi
}

why_not() {
  command -v unshare >/dev/null || { echo "unshare (util-linux) is missing"; return; }
  command -v ip >/dev/null || { echo "ip (iproute2) is missing"; return; }
  namespace_options >/dev/null || { echo "no private network namespace here: run as root, or allow unprivileged user namespaces"; return; }
  [[ -n $(browser) ]] || { echo "chromium is not installed (run-chromium-peer.sh install)"; return; }
}

case "${1:-}" in
  check)
    reason="$(why_not)"
    if [[ -n $reason ]]; then say "$reason"; exit 1; fi
    say "can run: $(browser)"
    ;;
  install)
    [[ -n $(browser) ]] && exit 0
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium iproute2
    ;;
  run)
    shift
    [[ ${1:-} == -- ]] && shift
    reason="$(why_not)"
    if [[ -n $reason ]]; then say "skipped: $reason"; exit 77; fi
    export CHROMIUM_PEER_BROWSER="$(browser)"
    # shellcheck disable=SC2046
    exec unshare $(namespace_options) bash -c 'ip link set lo up && exec "$@"' "$self" "$@"
    ;;
  *)
    sed -n '2,13p' "$self" >&2
    exit 2
    ;;
esac
