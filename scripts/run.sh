#!/usr/bin/env bash
# Installs what the announcer needs, builds it optimised and starts it in the
# folder you run this from (it reads and writes its files there).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"
cmake -S "$root" --preset release >/dev/null
cmake --build "$root/build/release"

bin="$root/build/release/bin"
if [ -x "$bin/tamsel_gui" ]; then
  exec "$bin/tamsel_gui"
fi
exec "$bin/zel_relay"
