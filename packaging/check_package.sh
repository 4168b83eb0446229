#!/bin/sh
# Builds the Debian package of a build tree with CPack and checks its
# control fields and contents, then has lintian check it: any error or
# warning is a fault (the tags the package overrides, and why, are in
# packaging/debian/lintian-overrides). As root with CI set (the CI run), it
# also installs the package with dpkg -i, runs the installed programs, finds
# their manual pages, and removes the package with dpkg -r. The build tree's
# install_manifest.txt, which cpack rewrites, is put back afterwards.
#
# Usage: check_package.sh BUILD_DIR
# Exit status 0 when all is well, 1 on a fault, 77 when cpack or dpkg-deb is
# missing, or when lintian is missing and everything else is well.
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

. "$(dirname "$0")/keep_manifests.sh"
out=$(mktemp -d)
save_manifests "$build" "$out/manifests"
installed=
cleanup() {
  if [ -n "$installed" ]; then
    dpkg -r "$installed" >/dev/null 2>&1 || true
  fi
  restore_manifests "$build" "$out/manifests"
  rm -rf "$out"
}
trap cleanup EXIT
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

# Packaged under the strictest umask: the modes in the package must not
# depend on it.
(umask 077 && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out") \
  >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  echo "FAULT: cpack -G DEB failed" >&2
  exit 1
}
deb=$(ls "$out"/*.deb)
echo "package: $(basename "$deb")"
# The file name follows the build machine's architecture.
if command -v dpkg >/dev/null 2>&1; then
  arch=$(dpkg --print-architecture)
  version=$(dpkg-deb -f "$deb" Version)
  [ "$(basename "$deb")" = "dostext_${version}_$arch.deb" ] ||
    fault "package file $(basename "$deb") is not dostext_${version}_$arch.deb"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
    fault "Architecture is not $arch"
fi
dpkg-deb -c "$deb"
dpkg-deb -I "$deb"

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
doc=./usr/share/doc/dostext
for path in ./usr/bin/meraldix ./usr/bin/quentavo \
            ./usr/share/man/man1/meraldix.1.gz ./usr/share/man/man1/quentavo.1.gz \
            $doc/copyright $doc/changelog.gz $doc/README.md $doc/doc/unix.md $doc/doc/dos.md \
            $doc/examples/WORDS.TXT $doc/examples/SAMPLE.PRO; do
  echo "$contents" | grep -qx "$path" || fault "the package lacks $path"
done
# Programs 0755, everything else 0644, owned by root.
dpkg-deb -c "$deb" | awk '
  $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print "directory " $NF " is " $1; next }
  $NF ~ /^\.\/usr\/bin\// { if ($1 != "-rwxr-xr-x") print $NF " is " $1; next }
  { if ($1 != "-rw-r--r--") print $NF " is " $1 }
  $2 != "root/root" { print $NF " is owned by " $2 }
' >"$out/modes"
if [ -s "$out/modes" ]; then
  fault "wrong file modes or owners:"
  cat "$out/modes" >&2
fi

package=$(dpkg-deb -f "$deb" Package)
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fault "Section is not utils"
# A maintainer one can write to: a name and an address, not a placeholder.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in
  *@example.*|*@localhost*) fault "Maintainer is a placeholder: '$maintainer'" ;;
  ?*" <"?*@?*.?*">") ;;
  *) fault "Maintainer is not NAME <ADDRESS>: '$maintainer'" ;;
esac
depends=$(dpkg-deb -f "$deb" Depends)
# Statically linked programs depend on nothing; dynamically linked ones on
# the C runtime, and nothing beyond the C and C++ runtime and ICU (for
# --locale, which a static program finds in the ICU package it recommends).
dpkg-deb -x "$deb" "$out/root"
for program in meraldix quentavo; do
  file "$out/root/usr/bin/$program" | grep -q 'not stripped' &&
    fault "usr/bin/$program is not stripped"
done
# The changelog's latest entry is the package's version, and the copyright
# file is in the machine-readable format.
top=$(gzip -dc "$out/root/usr/share/doc/dostext/changelog.gz" | head -n 1)
case $top in
  "dostext ($(dpkg-deb -f "$deb" Version)) "*) ;;
  *) fault "the changelog starts with '$top', not the package's version" ;;
esac
head -n 1 "$out/root/usr/share/doc/dostext/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fault "the copyright file is not in the machine-readable format"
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
    ""|libc6|libgcc-s1|libstdc++6|libicu[0-9]*) ;;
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
        [ "$(man -w "$program")" = "/usr/share/man/man1/$program.1.gz" ] ||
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

# lintian, as a Debian maintainer runs it: an error or a warning is a fault.
lintian_found=0
if command -v lintian >/dev/null 2>&1; then
  lintian_found=1
  echo "lintian $(basename "$deb"):"
  # Status 2 also comes from overridden errors when they are shown; the
  # tags themselves decide: E: and W: lines, the overridden ones being O:.
  status=0
  lintian --fail-on error,warning --show-overrides --info "$deb" \
    >"$out/lintian.log" 2>&1 || status=$?
  grep -v '^running with root privileges is not recommended!$' "$out/lintian.log" || true
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    fault "lintian failed with status $status"
  elif grep -q '^[EW]: ' "$out/lintian.log"; then
    fault "lintian reports errors or warnings (above)"
  fi
fi

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s) in the package" >&2
  exit 1
fi
if [ "$lintian_found" -eq 0 ]; then
  echo "SKIP: lintian is not installed (Debian package lintian); the package" \
       "was checked without it" >&2
  exit 77
fi
echo "Debian package: contents, control fields and lintian are fine"
