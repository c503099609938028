#!/usr/bin/env bash
# The Windows installation, made from the cross build (build/windows) on this
# machine: the programs with every DLL and plugin they load, the voice data,
# the sample files and the licences of what is bundled, staged in one folder;
# then the installer Tamsel-<version>-win64-setup.exe (NSIS) and a portable
# zip of the same files, both in build/windows/package.
#
# The DLLs to ship are found by walking the import tables (objdump -p) from
# the programs and plugins down. Every DLL named there must be shipped or be
# one that every Windows 10 has; any other stops the script with its name.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build=build/windows
triple=x86_64-w64-mingw32
say() { echo "[windows-package] $*"; }

prefix="$(scripts/windows-deps.sh --prefix)"
cache="$(dirname "$prefix")"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { say "no cross build in $build (run scripts/windows.sh first)"; exit 1; }
stage="$build/package/Tamsel-$version"
rm -rf "$build/package"
mkdir -p "$stage"

# ---------------------------------------------------------------- programs and data
for program in tamsel_gui zel_relay start_list_sim; do
  cp "$build/bin/$program.exe" "$stage/"
done
# Qt finds its plugins in these folders beside the program.
mkdir -p "$stage/platforms" "$stage/styles"
cp "$prefix/plugins/platforms/qwindows.dll" "$prefix/plugins/platforms/qoffscreen.dll" "$stage/platforms/"
cp "$prefix/plugins/styles/"*.dll "$stage/styles/" 2>/dev/null || true
# out123's Windows output modules: out123 looks in "plugins" beside the
# program, whose folder the program hands it.
mkdir -p "$stage/plugins"
cp "$prefix/lib/mpg123/output_win32"*.dll "$stage/plugins/"
cp -r "$prefix/share/espeak-ng-data" "$stage/espeak-ng-data"
# The broadcast graphics' pages, fonts and stock themes, beside the program.
cp -r data/graphics "$stage/graphics"
mkdir -p "$stage/samples"
cp data/tamselSettings.json data/scoring_simulation_data_wsl.txt data/start_list_test_messages.txt "$stage/samples/"
cp README.md "$stage/README.md"

# ---------------------------------------------------------------- DLLs
# The DLLs of every Windows 10 installation that the programs may import, in
# lower case: Windows compares DLL names without regard to case, and the
# import tables spell them as they please (KERNEL32.dll, kernel32.dll).
declare -A system_dll=()
for dll in advapi32.dll authz.dll avrt.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll \
  d3d12.dll d3d9.dll dnsapi.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll \
  ksuser.dll mpr.dll msvcrt.dll mswsock.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll rpcrt4.dll \
  secur32.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll \
  winmm.dll winspool.drv ws2_32.dll wtsapi32.dll; do
  system_dll[$dll]=1
done
search_dirs=("$prefix/bin" "$prefix/lib" "/usr/$triple/lib" "/usr/lib/gcc/$triple/12-posix")

find_dll() {
  local name="$1" dir found
  for dir in "${search_dirs[@]}"; do
    found="$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)"
    if [ -n "$found" ]; then echo "$found"; return 0; fi
  done
  return 1
}

imports_of() { "$triple-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'; }

missing=0
pending=()
while IFS= read -r -d '' file; do pending+=("$file"); done < <(find "$stage" -iname '*.exe' -print0 -o -iname '*.dll' -print0)
declare -A shipped=()
for file in "${pending[@]}"; do shipped["$(basename "$file" | tr 'A-Z' 'a-z')"]=1; done
while [ ${#pending[@]} -gt 0 ]; do
  file="${pending[0]}"
  pending=("${pending[@]:1}")
  for dll in $(imports_of "$file"); do
    [[ -n "${system_dll[$dll]:-}" || "$dll" == api-ms-win-* ]] && continue
    [ -n "${shipped[$dll]:-}" ] && continue
    if found="$(find_dll "$dll")"; then
      cp "$found" "$stage/"
      shipped[$dll]=1
      pending+=("$stage/$(basename "$found")")
    else
      say "$(basename "$file") needs $dll, which is neither shipped nor part of Windows"
      missing=1
    fi
  done
done
[ "$missing" -eq 0 ] || exit 1
say "every DLL that the programs import is shipped or part of Windows"

# ---------------------------------------------------------------- licences
mkdir -p "$stage/licences"
for lib in icu openssl mpg123 lame espeak-ng qtbase; do
  cp "$cache/src/$lib/debian/copyright" "$stage/licences/$lib.txt"
done
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"

# ---------------------------------------------------------------- launcher, installer, zip
nsis=packaging/windows
makensis -V2 -DOUTFILE="$root/$stage/Tamsel.exe" -DICON="$root/packaging/tamsel.ico" -DVERSION="$version" \
  "$nsis/launcher.nsi" >"$build/package/launcher.log" || { cat "$build/package/launcher.log"; exit 1; }
# The uninstaller deletes exactly the files it installed.
(cd "$stage" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort \
   | sed 's|.*|  Delete "$INSTDIR\\&"|') > "$build/package/uninstall-files.nsh"
(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||; s|/|\\|g' | sort -r \
   | sed 's|.*|  RMDir "$INSTDIR\\&"|') > "$build/package/uninstall-folders.nsh"
setup="$build/package/Tamsel-$version-win64-setup.exe"
makensis -V2 -DOUTFILE="$root/$setup" -DSTAGE="$root/$stage" -DVERSION="$version" -DICON="$root/packaging/tamsel.ico" \
  -DUNINSTALL_FILES="$root/$build/package/uninstall-files.nsh" \
  -DUNINSTALL_FOLDERS="$root/$build/package/uninstall-folders.nsh" \
  "$nsis/installer.nsi" >"$build/package/installer.log" || { cat "$build/package/installer.log"; exit 1; }
zip_file="$build/package/Tamsel-$version-win64.zip"
(cd "$build/package" && zip -q -r "$(basename "$zip_file")" "Tamsel-$version")
say "installer: $setup ($(du -h "$setup" | cut -f1))"
say "zip: $zip_file ($(du -h "$zip_file" | cut -f1))"
