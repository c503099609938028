#!/usr/bin/env bash
# scripts/windows-deps.sh names its cache folder after the cross compiler, so
# a look-up made before the compiler is installed must not name a folder that
# a build would not use: it refuses, and once the compiler is there every
# look-up names the one folder.
#
#   windows_deps_folder_test.sh SOURCE_DIR
set -euo pipefail
deps="${1:?the source folder}/scripts/windows-deps.sh"
compiler=x86_64-w64-mingw32-g++-posix
failures=0
check() {  # $1 = what, $2 = condition (evaluated)
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# A PATH with the programs that a look-up uses, and no cross compiler.
hidden="$(mktemp -d)"
trap 'rm -rf "$hidden"' EXIT
for program in bash env dirname basename sha256sum cut head tail cat sed grep nproc flock find date mkdir ls tr \
               sort uniq wc readlink dpkg-query apt-get apt-cache; do
  found="$(command -v "$program" || true)"
  [ -n "$found" ] && ln -s "$found" "$hidden/$program"
done

for look_up in --prefix --check; do
  set +e
  said="$(PATH="$hidden" "$deps" "$look_up" 2>&1)"
  status=$?
  set -e
  check "$look_up without the compiler refuses" '[ "$status" -eq 1 ]'
  check "$look_up without the compiler says why" '[[ "$said" == *"$compiler"*"is not installed"* ]]'
  check "$look_up without the compiler names no folder" '[[ "$said" != *tamsel-windows-* ]]'
done

if command -v "$compiler" >/dev/null; then
  first="$("$deps" --prefix)"
  second="$("$deps" --prefix)"
  check "the folder is named after the compiler" '[[ "$first" == */tamsel-windows-*/prefix ]]'
  check "every look-up names the same folder" '[ "$first" = "$second" ]'
  set +e
  why="$("$deps" --check)"
  set -e
  check "--check speaks of that folder" '[ -z "$why" ] || [[ "$why" == *"$(dirname "$first")"* ]]'
else
  echo "ok: the compiler is not installed here, so only the refusals are checked"
fi
[ "$failures" -eq 0 ]
