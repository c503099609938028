#!/usr/bin/env bash
# Installs what the announcer needs, builds it optimised and starts it in the
# folder you run this from: it reads tamselSettings.json there and writes its
# logs and cache files there. On a first start the sample settings and test
# files from data/ are copied there; files already there are kept.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"
cmake -S "$root" --preset release >/dev/null
cmake --build "$root/build/release"

exec bash "$root/packaging/tamsel" --samples "$root/data" --program "$root/build/release/bin/tamsel_gui" "$PWD"
