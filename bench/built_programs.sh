# Sourced by the bench scripts (bash): sets `here` (this folder) and
# `build` (the bench build: the script's first argument, else
# build/bench), and ends the script with status 1 when meraldix or
# peak_memory is not built there.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/bench}"
for program in "$build/sorter/meraldix" "$build/bench/peak_memory"; do
  if [[ ! -x "$program" ]]; then
    echo "no program at $program (build it first:" \
      "cmake --preset bench && cmake --build --preset bench)" >&2
    exit 1
  fi
done
