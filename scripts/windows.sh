#!/usr/bin/env bash
# The Windows build, made and tested on this Debian machine: builds the Windows
# libraries when their cache is missing (scripts/windows-deps.sh, long: over an
# hour), cross-builds the programs and tests (preset `windows`), runs the test
# programs under Wine beside the same loopback peers as on Linux, and ends
# with one line "N passed, N failed".
#
#   scripts/windows.sh           all of it
#   scripts/windows.sh --suite   the cross build and the suite on the libraries
#                                already in the cache; never builds libraries
# The window program and its tests need Qt; without it in the cache they are
# left out, and the script says so.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
deps=scripts/windows-deps.sh
base_libraries=(headers googletest icu openssl)
output_libraries=(mpg123 lame espeak-ng)

say() { echo "[windows] $*"; }

mode="${1:-all}"
case "$mode" in
  all)
    if ! "$deps" --check >/dev/null; then
      say "building the Windows libraries (their cache is missing or incomplete)"
      nice -n 10 "$deps"
    fi ;;
  --suite)
    if ! why="$("$deps" --check "${base_libraries[@]}")"; then
      say "$why"
      exit 1
    fi ;;
  *) echo "usage: $0 [--suite]" >&2; exit 2 ;;
esac

prefix="$("$deps" --prefix)"
output=ON
if ! "$deps" --check "${output_libraries[@]}" >/dev/null; then
  output=OFF
  say "mpg123, LAME or espeak-ng is not in the library cache: the output libraries (OBS; speech and sound), the window program and their tests are left out"
fi
gui=$output
if [ "$gui" = ON ] && ! "$deps" --check qtbase >/dev/null; then
  gui=OFF
  say "Qt is not in the library cache yet: the window program and its tests are left out"
fi

# Wine runs the suite; NSIS and zip make the installation; the installed
# program's job is watched with xdotool (its window) and PulseAudio (its sound).
needed_packages=(wine64 nsis zip xdotool pulseaudio pulseaudio-utils)
missing_packages=()
for p in "${needed_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_packages+=("$p")
done
if [ ${#missing_packages[@]} -gt 0 ]; then
  say "installing ${missing_packages[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends \
    "${missing_packages[@]}" >/dev/null
fi
for tool in wine64 /usr/lib/wine/wine64; do
  if command -v "$tool" >/dev/null; then wine="$(command -v "$tool")"; break; fi
done

say "cross build (log in build/windows/build.log)"
mkdir -p build/windows
# ccache, when the machine has it, makes a fresh clone's build mostly a
# matter of reading its cache.
# Paths below the checkout are hashed relative to it, so another clone in
# another folder (CI's) finds the same entries.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
cmake --preset windows -DTAMSEL_WINDOWS_PREFIX="$prefix" -DTAMSEL_OUTPUT="$output" -DTAMSEL_GUI="$gui" \
  "${launcher[@]}" -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" >build/windows/configure.log 2>&1 \
  || { tail -n 40 build/windows/configure.log; exit 1; }
started=$SECONDS
cmake --build --preset windows -j "${TAMSEL_WINDOWS_JOBS:-$(nproc)}" >build/windows/build.log 2>&1 \
  || { grep -E "error|Error" build/windows/build.log | head -n 40; exit 1; }
say "cross build took $((SECONDS - started)) s"

say "left out on Windows, with the reasons:"
grep -E '^[A-Za-z0-9_]+:' tests/windows-left-out.txt | sed 's/^/  /'

# One Wine prefix for this run, made new and removed at the end, with a home
# folder of its own: Wine links the Windows user's Documents and Desktop to
# the home folder, and nothing of a run may land in the real one. The DLLs of
# the Windows libraries and of the compiler's thread library are found through
# WINEPATH (Windows paths on Wine's drive Z:, which is the root folder).
run_dir="$(mktemp -d)"
# The prefix's programs are ended and waited for before their folder goes (a
# program still ending writes into it); the run's status is the suite's.
cleanup() {
  local status=$?
  WINEPREFIX="$run_dir/wine" "$(dirname "$(readlink -f "${wine:-/usr/lib/wine/wine64}")")/wineserver" -k 2>/dev/null || true
  WINEPREFIX="$run_dir/wine" "$(dirname "$(readlink -f "${wine:-/usr/lib/wine/wine64}")")/wineserver" -w 2>/dev/null || true
  rm -rf "$run_dir" 2>/dev/null || { sleep 2; rm -rf "$run_dir" 2>/dev/null; } \
    || say "could not remove the run's Wine prefix $run_dir"
  return "$status"
}
trap cleanup EXIT
mkdir -p "$run_dir/home/Documents"
export WINEPREFIX="$run_dir/wine" WINEDEBUG=-all
windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }
WINEPATH="$(windows_path "$prefix/bin");$(windows_path "$prefix/lib");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
# Qt's offscreen platform on Windows reads its fonts from one folder, and Wine
# brings none: the window's tests use the build machine's DejaVu fonts.
QT_QPA_FONTDIR="$(windows_path /usr/share/fonts/truetype/dejavu)"
export QT_QPA_FONTDIR
say "making a Wine prefix"
HOME="$run_dir/home" "$wine" wineboot --init >/dev/null 2>&1 || true

say "running the suite under Wine"
started=$SECONDS
set +e
ctest --test-dir build/windows --output-on-failure -j "${TAMSEL_WINDOWS_JOBS:-$(nproc)}" >build/windows/ctest.log 2>&1
set -e
tail -n 40 build/windows/ctest.log | grep -vE '^\s*$' | grep -E "Failed|Timeout|Not Run|tests passed|\*\*\*" || true
say "the suite under Wine took $((SECONDS - started)) s"
summary="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' build/windows/ctest.log | tail -n 1)"
if [ -z "$summary" ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
failed="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")"
total="$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")"

# The installer and the zip, the installed program's smoke test and the
# uninstaller: the whole command only, and only with the window program.
if [ "$mode" = all ] && [ "$gui" = ON ]; then
  total=$((total + 1))
  if scripts/windows-package.sh && scripts/windows-install-test.sh "$wine"; then
    say "the installer test passed"
  else
    say "the installer test FAILED"
    failed=$((failed + 1))
  fi
fi
echo "$((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
