#!/usr/bin/env bash
# Installs what the tests need, builds the sanitizer build and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
if [ -f tests/peers/package.json ]; then
  (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# The tests against a real OBS Studio: the shared peer script beside the
# repository installs it, runs it headless in a private network namespace (so
# OBS's own start-up traffic cannot leave the machine) and runs them beside it.
obs_peer="$root/../shared/peers/obs/start-obs-peer.sh"
if [ -x "$obs_peer" ]; then
  started=$SECONDS
  "$obs_peer" run -- build/dev/bin/obs_peer_real_obs_test
  echo "Real-OBS tests took $((SECONDS - started)) s"
else
  echo "Skipping the real-OBS tests: no runnable OBS peer at ../shared/peers/obs beside the repository"
fi
