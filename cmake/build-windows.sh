#!/usr/bin/env bash
# Cross-builds the Windows program and the simulated Ftd2xx.dll with MinGW-w64: 64-bit into
# OUT/x64, 32-bit into OUT/x86 (ARCHS="x64" or "x86" for one). An architecture whose cross
# compiler is not installed is skipped with one line.
# Usage: build-windows.sh OUT [CMake configure arguments...]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$1
shift
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi

declare -A cpus=([x64]=x86_64 [x86]=i686) packages=([x64]=x86-64 [x86]=i686)
for name in ${ARCHS:-x64 x86}; do
  cpu=${cpus[$name]} package=${packages[$name]}
  if ! command -v "$cpu-w64-mingw32-g++-posix" >/dev/null; then
    echo "Windows $name build skipped: no $cpu-w64-mingw32-g++-posix (Debian: g++-mingw-w64-$package)"
    continue
  fi
  cmake -S "$source_dir" -B "$out/$name" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-$cpu.cmake" "$@" >/dev/null
  cmake --build "$out/$name" -j "${JOBS:-2}"
done
