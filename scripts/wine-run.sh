#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: the test runner's
# emulator for the windows preset (ctest starts every test through it).
# Uses the Wine prefix of the calling run (WINEPREFIX, made by
# scripts/windows.sh) and finds the Windows libraries' DLLs through WINEPATH.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX" ]; then
  echo "wine-run.sh: WINEPREFIX names no Wine prefix; run the suite through scripts/windows.sh" >&2
  exit 2
fi
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
export WINEDEBUG="${WINEDEBUG:--all}"
exec "$wine" "$@"
