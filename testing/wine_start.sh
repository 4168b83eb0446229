#!/bin/sh
# Readies wine for the runs of the Windows programs: checks that the
# Windows build is there, makes the wine prefix once and starts one wine
# server that stays (until wineserver -k, or a minute without any program),
# so that no run pays for starting it and no run's limits reach it.
# Usage: wine_start.sh WINE64 WINESERVER WINDOWS_BUILD_FOLDER
# (WINEPREFIX and WINEDEBUG come from the environment.)
set -eu
wine64=$1
wineserver=$2
windows_build=$3
for exe in sorter/meraldix.exe checksum/quentavo.exe; do
  if [ ! -f "$windows_build/$exe" ]; then
    echo "$windows_build/$exe is missing: build it first with cmake --workflow --preset windows" >&2
    exit 1
  fi
done
mkdir -p "$WINEPREFIX"
# The server and the programs wine starts keep no output of this script open.
# A server already running for this prefix is kept.
"$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
"$wine64" wineboot -i </dev/null >/dev/null 2>&1
echo "wine ready in $WINEPREFIX"
