#!/bin/sh
# Builds the Debian package of a build tree with CPack and checks its
# control fields and contents. As root with CI set (the CI run), it also
# installs the package with dpkg -i, runs the installed programs, finds
# their manual pages, and removes the package with dpkg -r.
#
# Usage: check_package.sh BUILD_DIR
# Exit status 0 when all is well, 1 on a fault, 77 when a tool is missing.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$1
export LC_ALL=C.UTF-8
# dpkg needs ldconfig and start-stop-daemon, which live in the sbin folders.
export PATH="$PATH:/usr/sbin:/sbin"
for tool in cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done

out=$(mktemp -d)
installed=
cleanup() {
  if [ -n "$installed" ]; then
    dpkg -r "$installed" >/dev/null 2>&1 || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  echo "FAULT: cpack -G DEB failed" >&2
  exit 1
}
deb=$(ls "$out"/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -c "$deb"
dpkg-deb -I "$deb"

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for path in ./usr/bin/meraldix ./usr/bin/quentavo \
            ./usr/share/man/man1/meraldix.1 ./usr/share/man/man1/quentavo.1; do
  echo "$contents" | grep -qx "$path" || fault "the package lacks $path"
done

package=$(dpkg-deb -f "$deb" Package)
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fault "Section is not utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fault "no Maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
# Statically linked programs depend on nothing; dynamically linked ones on
# the C runtime, and nothing beyond the C and C++ runtime.
dpkg-deb -x "$deb" "$out/root"
if file "$out/root/usr/bin/meraldix" | grep -q 'statically linked'; then
  [ -z "$depends" ] || fault "statically linked programs with Depends: '$depends'"
else
  case $depends in
    *libc6*) ;;
    *) fault "Depends does not name libc6: '$depends'" ;;
  esac
fi
echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | while read -r dep; do
  case $dep in
    ""|libc6|libgcc-s1|libstdc++6) ;;
    *) echo "FAULT: unexpected dependency $dep" >&2; exit 1 ;;
  esac
done || faults=$((faults + 1))

if [ "$(id -u)" -eq 0 ] && [ -n "${CI:-}" ]; then
  if dpkg -s "$package" >/dev/null 2>&1; then
    fault "$package is already installed on this machine; not touching it"
  else
    dpkg -i "$deb"
    installed=$package
    for program in meraldix quentavo; do
      [ -x "/usr/bin/$program" ] || fault "dpkg -i did not install /usr/bin/$program"
      status=0
      "/usr/bin/$program" </dev/null >/dev/null || status=$?
      [ "$status" -eq 0 ] || fault "/usr/bin/$program ended with status $status"
      if command -v man >/dev/null 2>&1; then
        [ "$(man -w "$program")" = "/usr/share/man/man1/$program.1" ] ||
          fault "man -w $program does not find the installed page"
      fi
    done
    dpkg -r "$package"
    installed=
    for program in meraldix quentavo; do
      [ ! -e "/usr/bin/$program" ] || fault "dpkg -r left /usr/bin/$program"
    done
  fi
else
  echo "not installing the package: that is done as root with CI set"
fi

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s) in the package" >&2
  exit 1
fi
echo "Debian package: contents and control fields are fine"
