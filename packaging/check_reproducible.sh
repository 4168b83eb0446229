#!/bin/sh
# Builds the Debian package twice from one source and checks that the two
# are the same byte for byte: once from the build tree BUILD_DIR, under
# umask 022, and once from a second build of SOURCE_DIR in another folder
# (the programs only, with BUILD_DIR's compiler, build type and flags),
# under umask 077, a few seconds later. Neither the folder of the build,
# the time of the build nor the packager's umask may leave a trace. On a
# difference, the files that differ are named. The build tree's
# install_manifest.txt, which cpack rewrites, is put back afterwards.
#
# Usage: check_reproducible.sh BUILD_DIR SOURCE_DIR
# Exit status 0 when the packages are the same, 1 when they differ or a
# build fails, 77 when cpack or dpkg-deb is missing.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
build=$1
source=$2
export LC_ALL=C
for tool in cmake cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done

. "$(dirname "$0")/keep_manifests.sh"
out=$(mktemp -d)
save_manifests "$build" "$out/manifests"
trap 'restore_manifests "$build" "$out/manifests"; rm -rf "$out"' EXIT

# The first build's settings, each one as it stands in its cache.
set --
for name in CMAKE_GENERATOR CMAKE_MAKE_PROGRAM CMAKE_CXX_COMPILER CMAKE_BUILD_TYPE \
            CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS DOSTEXT_STATIC_RUNTIME; do
  line=$(grep "^$name:" "$build/CMakeCache.txt" || true)
  if [ -n "$line" ]; then
    set -- "$@" "-D${line%%=*}=${line#*=}"
  fi
done
if ! { cmake -S "$source" -B "$out/second" "$@" -DDOSTEXT_TESTS=OFF &&
       cmake --build "$out/second"; } >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  echo "FAULT: the second build failed" >&2
  exit 1
fi

package() {
  (umask "$1" && cpack --config "$2/CPackConfig.cmake" -G DEB -B "$3") \
    >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    echo "FAULT: cpack -G DEB failed for $2" >&2
    exit 1
  }
}
package 022 "$build" "$out/first.deb"
sleep 2
package 077 "$out/second" "$out/second.deb"
first=$(ls "$out"/first.deb/*.deb)
second=$(ls "$out"/second.deb/*.deb)
echo "package: $(basename "$first")"
if cmp "$first" "$second"; then
  echo "Debian package: two builds give the same package byte for byte"
  exit 0
fi
echo "FAULT: two builds of one source give different packages" >&2
for deb in first second; do
  dpkg-deb -R "$out/$deb.deb/"*.deb "$out/$deb.tree"
  dpkg-deb -c "$out/$deb.deb/"*.deb >"$out/$deb.list"
done
diff -r "$out/first.tree" "$out/second.tree" >&2 || true
diff "$out/first.list" "$out/second.list" >&2 || true
exit 1
