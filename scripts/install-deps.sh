#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Safe to run again: packages that are already there are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev
  # the credential store: QtKeychain, which reaches the Secret Service through libsecret
  qtkeychain-qt6-dev libsecret-1-0
  # the credential-store tests run their own Secret Service in a private D-Bus session
  gnome-keyring dbus-daemon dbus-bin
  libboost-dev libssl-dev openssl ca-certificates
  nlohmann-json3-dev libicu-dev
  libmpg123-dev mpg123
  libespeak-ng-dev espeak-ng-data
  libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3
  # the Debian package: cpack needs dpkg-shlibdeps and file
  dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Node.js and npm run the test peers; a machine may carry its own Node.js build,
# which already brings npm, so Debian's packages are only added when node is absent.
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
