#!/usr/bin/env bash
# Installs what the announcer needs, builds it optimised and starts it in the
# folder you run this from: it reads tamselSettings.json there and writes its
# logs and cache files there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"
cmake -S "$root" --preset release >/dev/null
cmake --build "$root/build/release"

if [ ! -f tamselSettings.json ]; then
  cp "$root/data/tamselSettings.json" tamselSettings.json
  echo "No tamselSettings.json here: copied the sample from data/ (local voice, OBS on localhost:4455). Edit it for your event."
fi
exec "$root/build/release/bin/tamsel_gui"
