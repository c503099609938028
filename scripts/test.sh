#!/usr/bin/env bash
# Installs what the tests need, builds the sanitizer build and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
if [ -f tests/peers/package.json ]; then
  (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
fi

# ccache, when the machine has it, makes a fresh clone's build mostly a matter
# of reading its cache; paths are hashed relative to the checkout.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
# The graphics' browser tests run in the suite through their runner, which
# skips them with its reason where Chromium or a private network namespace
# cannot be had; install the browser where it can.
if [ "$(id -u)" = 0 ]; then
  bash tests/peers/chromium/run-chromium-peer.sh install || echo "Chromium could not be installed: the browser tests are skipped"
fi

cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# The tests against a real OBS Studio: the project's runner installs it when
# missing and runs it headless in a private network namespace (so OBS's own
# start-up traffic cannot leave the machine), with the tests beside it.
obs_peer=tests/peers/obs/run-obs-peer.sh
if reason="$(bash "$obs_peer" check 2>&1)"; then
  bash "$obs_peer" install
  started=$SECONDS
  bash "$obs_peer" run -- build/dev/bin/obs_peer_real_obs_test
  # The one test that kills OBS, beside an OBS of its own.
  OBS_PEER_MAY_KILL=1 bash "$obs_peer" run -- build/dev/bin/obs_peer_real_obs_test \
    --gtest_filter=RealObsSession.KilledWhileIdleIsUnreachableWithoutAnUpdate
  echo "Real-OBS tests took $((SECONDS - started)) s"
else
  echo "Skipping the real-OBS tests: ${reason#\[obs-peer\] }"
fi

# The Windows build's suite under Wine, when the Windows libraries are in their
# cache already: scripts/windows-deps.sh builds them once, which takes well
# over an hour, so never here.
if why="$(scripts/windows-deps.sh --check 2>&1)"; then
  started=$SECONDS
  scripts/windows.sh --suite
  echo "The Windows suite took $((SECONDS - started)) s"
else
  echo "Skipping the Windows suite: $why"
fi
