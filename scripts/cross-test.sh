#!/usr/bin/env bash
# Cross build for 64-bit ARM Linux with the tests that need no OpenCL device
# run under qemu-aarch64, and the Android log path compiled and linked
# against Debian's liblog.
#   scripts/cross-test.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-arm64}
# The cross compiler, qemu-user, the arm64 libraries through multiarch and
# Debian's liblog.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update
fi
bash "$root/scripts/setup.sh" g++-aarch64-linux-gnu qemu-user android-liblog-dev \
  libc6:arm64 libstdc++6:arm64 ocl-icd-opencl-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DVORN_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"
# Death tests re-execute the test program, which qemu-user cannot do without
# binfmt_misc.
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 300 \
  -L '^(vorn_core_tests|vorn_roundtrip_tests|vorn_platform_tests|package)$' \
  -E '^(JobQueueExitTest|SysTraceAndroidPartialTest)\.')

# The __ANDROID__ log path, built against Debian's liblog headers and library.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
c++ -std=c++17 -Wall -Wextra -Werror -D__ANDROID__ -I"$root/src" -I/usr/include/android \
  -c "$root/src/AndroidLog.cpp" -o "$out/AndroidLog.o"
printf '#include "AndroidLog.h"\nint main() { QV::AndroidLogWrite(QV::LOG_INFO, "Vorn", "check\\n"); }\n' \
  > "$out/main.cpp"
c++ -std=c++17 -I"$root/src" "$out/main.cpp" "$out/AndroidLog.o" -o "$out/androidlog" \
  -L"/usr/lib/$(c++ -print-multiarch)/android" -llog
echo "Android log path: compiled and linked against liblog"
