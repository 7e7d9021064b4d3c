#!/usr/bin/env bash
# Sets up, builds and runs the record/replay example: an OpenCL application
# recorded through libvorn.so, saved, loaded and replayed on new buffers; then
# the saved file is replayed once more in a process of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target record_replay
cd "$build/examples"
./record_replay record_replay.vorn
./record_replay --replay record_replay.vorn
