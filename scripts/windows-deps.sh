#!/usr/bin/env bash
# Builds the Windows (x86_64, mingw-w64) libraries that the program and its
# tests link, from Debian's source packages only, into one cache folder:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tamsel-windows-<hash of the recipe>
#
#   scripts/windows-deps.sh            build what is missing (resumes a stopped run)
#   scripts/windows-deps.sh LIB...     build the libraries named, if missing (two runs may
#                                      build different libraries at once: Qt beside the rest)
#   scripts/windows-deps.sh --prefix   print the folder the libraries are installed in
#   scripts/windows-deps.sh --check    exit 0 when every library is built, else say what is missing
#   scripts/windows-deps.sh --check LIB...   the same for the libraries named
#
# Each library has its own completion stamp holding the hash of its recipe: an
# interrupted run goes on with the first library that is not stamped, and a
# changed recipe rebuilds that library only. Qt builds beside the others, so
# the small libraries are usable early. Each build uses every core
# (TAMSEL_WINDOWS_JOBS lowers that); run it under `nice`.
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
triple=x86_64-w64-mingw32
libraries=(headers googletest icu openssl mpg123 lame espeak-ng qtbase)
# The Debian source package of each library.
declare -A source_package=(
  [googletest]=googletest [lame]=lame [mpg123]=mpg123 [openssl]=openssl
  [espeak-ng]=espeak-ng [icu]=icu [qtbase]=qt6-base)
jobs="${TAMSEL_WINDOWS_JOBS:-$(nproc)}"

say() { echo "[windows-deps] $*"; }

# What every library's build shares: the compiler, the toolchain file and this
# script's common part. The folder is named after it.
common_recipe() {
  echo "recipe 1"
  echo "$triple"
  "$triple-g++-posix" --version | head -n 1
  declare -f write_toolchain cross_env autotools_cross cmake_cross
}
# ---------------------------------------------------------------- sources
# Two private apt states: the deb-src entries are made from the system's own
# Debian 12 entries ("stable"), and once more for the next release ("next",
# asked only for a package none of whose Debian 12 versions can be fetched).
# The system's sources and lists stay as they are.
apt_sources_ready=""
write_apt_state() {
  local dir="$1" release="$2" f
  shift 2
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/sources.list.d"
  : > "$dir/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list | sed "s/bookworm/$release/g" \
      >> "$dir/sources.list"
  fi
  : > "$dir/sources.list.d/debian-src.sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -qi '^Suites:.*bookworm' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' -e "/^Suites:/s/bookworm/$release/g" "$f" \
      >> "$dir/sources.list.d/debian-src.sources"
    echo >> "$dir/sources.list.d/debian-src.sources"
  done
  # The lists are read again once they are a day old.
  if [ -z "$(find "$dir/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null | head -n 1)" ]; then
    say "reading Debian's source package lists ($release)" >&2
    apt-get "$@" update -qq
  fi
}
prepare_apt_sources() {
  [ -n "$apt_sources_ready" ] && return
  write_apt_state "$apt_dir" bookworm "${apt_options_stable[@]}"
  write_apt_state "$apt_dir/next" trixie "${apt_options_next[@]}"
  apt_sources_ready=1
}

# Fetches the files of one version of a source package into the current
# folder. A mirror may lack the upstream signature (*.asc) of a version whose
# other files it has; dpkg-source does not check it, so that is still a
# complete download.
fetch_source_version() {
  local package="$1" version="$2"; shift 2
  apt-get "$@" source -qq --download-only "$package=$version" >/dev/null 2>&1 && return 0
  local dsc file
  dsc="$(ls ./*.dsc 2>/dev/null | head -n 1)"
  [ -n "$dsc" ] || return 1
  for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$dsc"); do
    case "$file" in *.asc) continue ;; esac
    [ -f "$file" ] || return 1
  done
}

# Unpacks the Debian source package of a library (with Debian's patches) and
# prints its folder. Debian 12's versions come first; when the mirror has the
# files of none of them, the next Debian release's version is taken.
source_of() {
  local lib="$1" package="${source_package[$1]}" dir="$cache/src/$1"
  if [ ! -f "$dir/.unpacked" ]; then
    prepare_apt_sources
    rm -rf "$dir"
    local version fetched="" state
    for state in stable next; do
      local -n options="apt_options_$state"
      for version in $(apt-cache "${options[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -rVu); do
        rm -rf "$cache/src/$1.download"
        mkdir -p "$cache/src/$1.download"
        if (cd "$cache/src/$1.download" && fetch_source_version "$package" "$version" "${options[@]}"); then
          fetched="$version"
          break 2
        fi
      done
      [ "$state" = stable ] && say "no Debian 12 version of $package can be fetched; trying Debian 13's" >&2
    done
    if [ -z "$fetched" ]; then
      say "no version of Debian's source package $package can be fetched" >&2
      return 1
    fi
    (cd "$cache/src/$1.download" && dpkg-source --no-check -x ./*.dsc "$dir" >/dev/null)
    rm -rf "$cache/src/$1.download"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# ---------------------------------------------------------------- build helpers
# The libraries' own CMake toolchain, kept apart from the project's so that a
# change to the project's build never invalidates the cache.
write_toolchain() {
  cat > "$toolchain" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_\${kind}_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
endforeach()
TOOLCHAIN
}
cross_env() {
  export CC="$triple-gcc-posix" CXX="$triple-g++-posix" AR="$triple-ar" RANLIB="$triple-ranlib"
  export RC="$triple-windres" WINDRES="$triple-windres" STRIP="$triple-strip"
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
  export CFLAGS="-O2" CXXFLAGS="-O2" LDFLAGS="-static-libgcc" CPPFLAGS="-I$prefix/include"
}
autotools_cross() {
  (cross_env && "$@" --host="$triple" --prefix="$prefix" >configure.log 2>&1) \
    || { tail -n 30 configure.log; return 1; }
}
cmake_cross() {
  local src="$1" build="$2"; shift 2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTAMSEL_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "$@" \
    >"$build.configure.log" 2>&1 || { tail -n 30 "$build.configure.log"; return 1; }
}
fresh_build_dir() { rm -rf "$cache/build/$1"; mkdir -p "$cache/build/$1"; echo "$cache/build/$1"; }

# ---------------------------------------------------------------- recipes
# Debian's Boost and nlohmann-json are header-only and the same for Windows:
# the cross build sees them through links in the prefix, so that no other
# header of the build machine is on its include path.
build_headers() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  ln -sfn /usr/include/boost "$prefix/include/boost"
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  ln -sfn /usr/share/cmake/nlohmann_json "$prefix/share/cmake/nlohmann_json"
}

build_googletest() {
  local src build
  src="$(source_of googletest)"
  build="$(fresh_build_dir googletest)"
  cmake_cross "$src" "$build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON
  cmake --build "$build" -j "$jobs" >"$build.log" 2>&1 || { tail -n 30 "$build.log"; return 1; }
  cmake --install "$build" >/dev/null
}

build_lame() {
  local src build
  src="$(source_of lame)"
  build="$(fresh_build_dir lame)"
  cd "$build"
  autotools_cross "$src/configure" --enable-static --disable-shared --disable-frontend --disable-gtktest
  make -j "$jobs" >build.log 2>&1 || { tail -n 30 build.log; return 1; }
  make install >/dev/null
}

# out123 with its Windows output modules (WASAPI and waveOut) as DLLs in
# lib/mpg123, the folder the program hands to out123.
build_mpg123() {
  local src build
  src="$(source_of mpg123)"
  build="$(fresh_build_dir mpg123)"
  cd "$build"
  autotools_cross "$src/configure" --enable-shared --disable-static --enable-modules=yes \
    --with-audio=win32_wasapi,win32 --with-default-audio=win32_wasapi,win32 --enable-network=no
  make -j "$jobs" >build.log 2>&1 || { tail -n 30 build.log; return 1; }
  make install >/dev/null
}

build_openssl() {
  local src build
  src="$(source_of openssl)"
  build="$(fresh_build_dir openssl)"
  cd "$build"
  (CC=gcc-posix CXX=g++-posix "$src/Configure" mingw64 --cross-compile-prefix="$triple-" \
     --prefix="$prefix" --libdir=lib shared no-tests no-module >configure.log 2>&1) \
    || { tail -n 30 configure.log; return 1; }
  make -j "$jobs" build_sw >build.log 2>&1 || { tail -n 30 build.log; return 1; }
  make install_sw >/dev/null
}

# The library is cross-built; its data (phoneme tables and dictionaries) is
# made by a native build of the same source, since the data compiler has to
# run here. The data files are the same on both systems.
build_espeak_ng() {
  local src native build
  src="$(source_of espeak-ng)"
  [ -x "$src/configure" ] || (cd "$src" && ./autogen.sh >autogen.log 2>&1) || { tail -n 30 "$src/autogen.log"; return 1; }
  native="$cache/native/espeak-ng"
  rm -rf "$native"; mkdir -p "$native"
  # Its data is made inside the source tree only: the native build works in a copy.
  cp -a "$src/." "$native/"
  cd "$native"
  (./configure --prefix="$native/install" --without-pcaudiolib --without-sonic --without-async \
     --without-mbrola --without-speechplayer >configure.log 2>&1) || { tail -n 30 configure.log; return 1; }
  make -j "$jobs" >build.log 2>&1 || { tail -n 30 build.log; return 1; }
  make install >/dev/null
  build="$(fresh_build_dir espeak-ng)"
  cd "$build"
  # Its <endian.h> stand-in for systems without one is looked for in the build
  # folder; this build is made outside the source tree.
  autotools_cross "$src/configure" --enable-static --disable-shared --without-pcaudiolib --without-sonic \
    --without-async --without-mbrola --without-speechplayer \
    CPPFLAGS="-I$prefix/include -I$src/src/include/compat"
  make -j "$jobs" src/libespeak-ng.la >build.log 2>&1 || { tail -n 30 build.log; return 1; }
  make install-libLTLIBRARIES install-pkgconfigDATA >/dev/null
  mkdir -p "$prefix/include/espeak-ng" "$prefix/share"
  cp "$src/src/include/espeak-ng/"*.h "$prefix/include/espeak-ng/"
  rm -rf "$prefix/share/espeak-ng-data"
  cp -r "$native/install/share/espeak-ng-data" "$prefix/share/espeak-ng-data"
}

# ICU's data and tools are made by a native build of the same source, which
# the cross build is pointed at.
build_icu() {
  local src native build
  src="$(source_of icu)/source"
  native="$cache/native/icu"
  rm -rf "$native"; mkdir -p "$native"
  cd "$native"
  ("$src/configure" --disable-tests --disable-samples --disable-extras >configure.log 2>&1) \
    || { tail -n 30 configure.log; return 1; }
  make -j "$jobs" >build.log 2>&1 || { tail -n 30 build.log; return 1; }
  build="$(fresh_build_dir icu)"
  cd "$build"
  # ICU's DLLs export every symbol of their objects: the runtime libraries
  # linked into them stay unexported (and C++'s is linked in, as in the
  # programs), or the programs' own static runtime would meet them twice.
  autotools_cross "$src/configure" --with-cross-build="$native" --enable-shared --disable-static \
    --disable-tests --disable-samples --disable-extras --disable-layoutex \
    LDFLAGS="-static-libgcc -static-libstdc++ -Wl,--exclude-libs,ALL"
  make -j "$jobs" >build.log 2>&1 || { tail -n 30 build.log; return 1; }
  make install >/dev/null
}

# Qt base with Core, Gui, Widgets and Test and the windows and offscreen
# platform plugins, its third-party libraries bundled. The host's Qt tools
# (moc, rcc, uic) of the same version run the build. The Wintab header is not
# in Debian's tarball (no tablet events), and the windows plugin needs Qt's
# dynamic OpenGL, which links no GL library. Qt Gui builds its DirectWrite font
# database only with direct2d, which is off, while the windows plugin refers to
# it whenever directwrite3 is on: that is off too (GDI's font database serves).
build_qtbase() {
  local src build
  src="$(source_of qtbase)"
  build="$(fresh_build_dir qtbase)"
  cmake_cross "$src" "$build" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_icu=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_jpeg=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_sql_sqlite=OFF -DINPUT_openssl=no
  cmake --build "$build" -j "$jobs" >"$build.log" 2>&1 || { tail -n 40 "$build.log"; return 1; }
  cmake --install "$build" >/dev/null
}

# ---------------------------------------------------------------- tools
needed_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  dpkg-dev autoconf automake libtool pkg-config cmake ninja-build perl python3 make
  qt6-base-dev qt6-base-dev-tools libboost-dev nlohmann-json3-dev)
install_tools() {
  local p missing_packages=()
  for p in "${needed_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_packages+=("$p")
  done
  if [ ${#missing_packages[@]} -gt 0 ]; then
    say "installing ${missing_packages[*]}"
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing_packages[@]}" >/dev/null
  fi
}
# The cache folder is named after the compiler, so it is named only once the
# compiler is there: a build installs it first; a look-up without it refuses,
# since any folder it named would not be the one a build uses.
case "${1:-}" in
  --prefix|--check) ;;
  -*) echo "usage: $0 [--prefix | --check [LIB...] | LIB...]" >&2; exit 2 ;;
  *) install_tools ;;
esac
if ! command -v "$triple-g++-posix" >/dev/null; then
  echo "the Windows cross compiler ($triple-g++-posix) is not installed; scripts/windows-deps.sh installs it and builds the libraries"
  exit 1
fi

# ---------------------------------------------------------------- cache
recipe_hash="$(common_recipe | sha256sum | cut -c1-12)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tamsel-windows-$recipe_hash"
prefix="$cache/prefix"
stamps="$cache/stamps"
toolchain="$cache/toolchain.cmake"
apt_dir="$cache/apt"
apt_state_options() {
  printf '%s\n' -o "Dir::State::Lists=$1/lists" -o "Dir::Cache=$1/cache" \
    -o "Dir::Etc::SourceList=$1/sources.list" -o "Dir::Etc::SourceParts=$1/sources.list.d" \
    -o "APT::Sandbox::User=root" -o "Debug::NoLocking=1"
}
mapfile -t apt_options_stable < <(apt_state_options "$apt_dir")
mapfile -t apt_options_next < <(apt_state_options "$apt_dir/next")

library_recipe_hash() {
  { echo "$recipe_hash"; declare -f "build_${1//-/_}"; } | sha256sum | cut -c1-16
}
is_built() { [ -f "$stamps/$1" ] && [ "$(cat "$stamps/$1")" = "$(library_recipe_hash "$1")" ]; }

case "${1:-}" in
  --prefix) echo "$prefix"; exit 0 ;;
  --check)
    shift
    wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${libraries[@]}")
    missing=()
    for lib in "${wanted[@]}"; do is_built "$lib" || missing+=("$lib"); done
    if [ ${#missing[@]} -gt 0 ]; then
      echo "the Windows libraries in $cache are not complete (missing: ${missing[*]}); build them with scripts/windows-deps.sh"
      exit 1
    fi
    exit 0 ;;
esac
chosen=("${libraries[@]}")
if [ $# -gt 0 ]; then
  chosen=()
  for lib in "$@"; do
    [[ " ${libraries[*]} " == *" $lib "* ]] || { echo "$0: no library $lib (there are: ${libraries[*]})" >&2; exit 2; }
    chosen+=("$lib")
  done
fi

mkdir -p "$prefix" "$stamps" "$cache/src" "$cache/build" "$cache/native"
# Written beside and moved into place: another run's build may be reading it.
toolchain_in_place="$toolchain"
toolchain="$toolchain.$$"
write_toolchain
mv "$toolchain" "$toolchain_in_place"
toolchain="$toolchain_in_place"
times="$cache/build-times.txt"

# ---------------------------------------------------------------- run
# Builds the libraries named, one after the other; exits 1 when any was not built.
build_in_turn() {
  local lib lock started status took failed=()
  for lib in "$@"; do
    # Each library has its own lock: another run may be building it now.
    exec {lock}>"$cache/.lock-$lib"
    if ! flock -n "$lock"; then
      say "$lib: another run is building it"
      failed+=("$lib")
      exec {lock}>&-
      continue
    fi
    if is_built "$lib"; then
      say "$lib: already built"
      exec {lock}>&-
      continue
    fi
    say "$lib: building (log in $cache/build/$lib)"
    started=$SECONDS
    set +e
    (set -e; "build_${lib//-/_}")
    status=$?
    set -e
    if [ $status -ne 0 ]; then
      say "$lib: FAILED after $((SECONDS - started)) s"
      failed+=("$lib")
      exec {lock}>&-
      continue
    fi
    took=$((SECONDS - started))
    library_recipe_hash "$lib" > "$stamps/$lib"
    echo "$lib $took s $(date -u +%Y-%m-%dT%H:%MZ) jobs $jobs load $(cut -d' ' -f1-3 /proc/loadavg)" >> "$times"
    say "$lib: done in $((took / 60)) min $((took % 60)) s"
    exec {lock}>&-
  done
  [ ${#failed[@]} -eq 0 ] || { say "not built: ${failed[*]}"; return 1; }
}

say "cache: $cache"
# Qt takes longest and needs none of the others: it builds beside them, so the
# long single-threaded stretches of each (configure steps) overlap.
# The source lists are read once, before the two go their ways.
for lib in "${chosen[@]}"; do
  is_built "$lib" || { prepare_apt_sources; break; }
done
qt=() rest=()
for lib in "${chosen[@]}"; do
  if [ "$lib" = qtbase ]; then qt=(qtbase); else rest+=("$lib"); fi
done
status=0
if [ ${#qt[@]} -gt 0 ] && [ ${#rest[@]} -gt 0 ]; then
  build_in_turn "${qt[@]}" &
  qt_run=$!
  build_in_turn "${rest[@]}" || status=1
  wait "$qt_run" || status=1
else
  build_in_turn "${chosen[@]}" || status=1
fi
if [ $status -ne 0 ]; then
  say "not every library was built; the others are in $prefix"
  exit 1
fi
if [ ${#chosen[@]} -eq ${#libraries[@]} ]; then
  say "all Windows libraries are in $prefix"
else
  say "${chosen[*]}: built, in $prefix"
fi
