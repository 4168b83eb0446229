#!/bin/sh
# The quick start's first command, from a fresh clone on Debian: installs
# the Debian packages the build and its tests need where they are missing
# (.ci/install-deps, through sudo when the user is not root), then builds
# both programs with the default preset and runs the demo on the shipped
# samples (the demo target: packaging/demo.sh). Nothing is installed when
# nothing is missing, so a second run only builds and runs the demo.
#
# Usage: packaging/quick_start.sh
# Exit status 0 when the demo ran; otherwise that of the failing step.
set -eu
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then
  .ci/install-deps
elif ! .ci/install-deps 2>/dev/null; then
  if ! command -v sudo >/dev/null 2>&1; then
    .ci/install-deps || true
    echo "sudo is not installed: run $0 as root once" >&2
    exit 1
  fi
  echo "installing the missing Debian packages with sudo"
  sudo .ci/install-deps
fi
cmake --preset default
cmake --build --preset default --target demo
