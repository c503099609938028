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
