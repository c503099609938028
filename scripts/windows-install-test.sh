#!/usr/bin/env bash
# The installer under Wine, as an operator's PC would meet it: installed
# silently (/S) into Program Files with its Start menu entry and its entry in
# the system's list of programs; the smoke test of the announcer run against
# the installed program; the Start menu's launcher starting it in
# Documents\Tamsel with the samples copied there, an operator's settings file
# left as it is; then uninstalled silently, leaving Documents\Tamsel alone and
# nothing of its own behind.
#
#   scripts/windows-install-test.sh WINE
# Runs in the Wine prefix of the calling scripts/windows.sh (WINEPREFIX) on
# the installer that scripts/windows-package.sh made.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
wine="${1:?the Wine program}"
# Debian keeps the Wine server beside the Wine program, off the PATH.
wineserver="$(dirname "$(readlink -f "$wine")")/wineserver"
build=build/windows
say() { echo "[windows-install-test] $*"; }
fail() { say "$*"; exit 1; }
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || fail "WINEPREFIX names no Wine prefix; run it through scripts/windows.sh"

setup="$(ls "$build"/package/Tamsel-*-win64-setup.exe)"
installed="$WINEPREFIX/drive_c/Program Files/Tamsel"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tamsel.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tamsel'
documents="$(readlink -f "$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/Documents" 2>/dev/null || true)"
[ -d "$documents" ] || documents="$(readlink -f "$WINEPREFIX/drive_c/users/"*/Documents | head -n 1)"
case "$documents" in "$WINEPREFIX"/*|"$(dirname "$WINEPREFIX")"/*) ;; *) fail "the Wine user's Documents ($documents) is not the run's own" ;; esac
work="$documents/Tamsel"

# Waits up to a minute for a condition that a program of the prefix brings about.
within_a_minute() {
  local i
  for i in $(seq 600); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  return 1
}

say "installing $(basename "$setup") silently"
"$wine" "$setup" /S
within_a_minute '[ -f "$installed/uninstall.exe" ]' || fail "nothing was installed into Program Files\\Tamsel"
for file in tamsel_gui.exe zel_relay.exe start_list_sim.exe Tamsel.exe platforms/qwindows.dll espeak-ng-data \
            plugins/output_win32_wasapi.dll samples/tamselSettings.json samples/scoring_simulation_data_wsl.txt \
            samples/start_list_test_messages.txt licences/qtbase.txt; do
  [ -e "$installed/$file" ] || fail "the installation lacks $file"
done
[ -f "$start_menu" ] || fail "the Start menu has no Tamsel entry"
"$wine" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "the list of programs has no Tamsel entry"

# The test program finds its own DLLs through WINEPATH; the installed program
# takes its own from its folder first. The launcher's start below runs
# without WINEPATH, so there the installation has only itself.
say "the smoke test against the installed program"
(TAMSEL_GUI_UNDER_TEST='C:\Program Files\Tamsel\tamsel_gui.exe' TAMSEL_SOURCE_DIR="Z:$root" \
   "$root/scripts/wine-run.sh" "$build/bin/app_program_smoke_test.exe" >"$build/package/installed-smoke.log" 2>&1) \
  || { tail -n 30 "$build/package/installed-smoke.log"; fail "the smoke test failed against the installed program"; }

# The installed program's real job, beside the real OBS Studio in its private
# network namespace, with the Linux build's test program watching. The
# prefix's Wine server is ended first, so that the first Wine program there
# starts it anew.
say "the installed announcer's job beside the real OBS Studio"
obs_peer=tests/peers/obs/run-obs-peer.sh
job_test=build/dev/bin/obs_peer_windows_job_test
reason="$(bash "$obs_peer" check 2>&1)" || fail "the real OBS Studio cannot run here: $reason"
bash "$obs_peer" install
if [ ! -x "$job_test" ]; then
  say "building $job_test (the Linux build's test program)"
  { cmake --preset dev && cmake --build --preset dev --target obs_peer_windows_job_test; } >"$build/package/job-test-build.log" 2>&1 \
    || { tail -n 30 "$build/package/job-test-build.log"; fail "cannot build $job_test"; }
fi
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
(TAMSEL_WINDOWS_PROGRAM='C:\Program Files\Tamsel\tamsel_gui.exe' TAMSEL_WINE="$wine" TAMSEL_SOURCE_DIR="$root" \
   bash "$obs_peer" run -- "$job_test" >"$build/package/installed-job.log" 2>&1) \
  || { tail -n 40 "$build/package/installed-job.log"; fail "the installed announcer's job failed"; }
grep -q "\[  PASSED  \] 1 test" "$build/package/installed-job.log" \
  || { tail -n 40 "$build/package/installed-job.log"; fail "the installed announcer's job did not run"; }
"$wineserver" -k 2>/dev/null || true

say "the Start menu's launcher"
mkdir -p "$work"
echo '{"events": []}' > "$work/tamselSettings.json"
QT_QPA_PLATFORM=offscreen WINEPATH="" "$wine" "$installed/Tamsel.exe"
within_a_minute '[ -f "$work/announcerLog.txt" ]' || fail "the launcher did not start the announcer in Documents\\Tamsel"
[ "$(cat "$work/tamselSettings.json")" = '{"events": []}' ] || fail "the launcher replaced the operator's settings file"
cmp -s "$work/scoring_simulation_data_wsl.txt" data/scoring_simulation_data_wsl.txt \
  || fail "the launcher did not copy the sample test file"
[ -f "$work/start_list_test_messages.txt" ] || fail "the launcher did not copy the sample running orders"
# The announcer it started ends with the prefix's programs.
"$wineserver" -k 2>/dev/null || true

say "uninstalling silently"
"$wine" "$installed/uninstall.exe" /S
within_a_minute '[ ! -e "$installed" ]' || fail "the uninstaller left $(cd "$installed" && find . | head -n 5 | tr '\n' ' ')"
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start menu entry"
! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left the entry in the list of programs"
[ -f "$work/tamselSettings.json" ] && [ -f "$work/announcerLog.txt" ] || fail "the uninstaller touched Documents\\Tamsel"
say "installed, run and uninstalled; Documents\\Tamsel kept"
