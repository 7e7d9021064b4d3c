#!/usr/bin/env bash
# Cross build for 64-bit ARM Linux with the tests run under qemu-aarch64 on
# the arm64 PoCL, and the Android log path compiled and linked against
# Debian's liblog.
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
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DVORN_BUILD_TESTS=ON \
  -DVORN_BUILD_EXAMPLES=ON
cmake --build "$build" -j"$(nproc)"

# The arm64 PoCL for the OpenCL tests. Its packages cannot be installed beside
# the amd64 toolchain (clang-15 is of one architecture only), so they are
# unpacked into a root where qemu looks first for the files the emulated
# programs open (QEMU_LD_PREFIX); the loader is pointed at the library inside
# it, so that PoCL finds its kernel library beside itself. PoCL links kernels
# with /usr/lib/llvm-15/bin/clang-15, which runs natively.
pocl_root="$build/pocl-arm64"
if [ ! -e "$pocl_root/usr/lib/aarch64-linux-gnu/libpocl.so.2" ]; then
  debs=$(mktemp -d)
  (cd "$debs" && apt-get download libpocl2:arm64 libpocl2-common libllvm15:arm64 \
    libclang-cpp15:arm64 libclang-common-15-dev:arm64 libhwloc15:arm64 libffi8:arm64 \
    libedit2:arm64 libz3-4:arm64 libxml2:arm64 libicu72:arm64 libtinfo6:arm64 libzstd1:arm64 \
    zlib1g:arm64 liblzma5:arm64 libudev1:arm64 libbsd0:arm64 libmd0:arm64)
  for deb in "$debs"/*.deb; do dpkg -x "$deb" "$pocl_root"; done
  rm -rf "$debs"
fi
mkdir -p "$pocl_root/vendors"
echo "$pocl_root/usr/lib/aarch64-linux-gnu/libpocl.so.2" > "$pocl_root/vendors/pocl.icd"

# Under the emulator PoCL compiles kernels with an emulated LLVM, minutes for
# the whole suite from a cold kernel cache: by default the tests that need no
# OpenCL device run (core, round trip, platform stand-ins, library checks) and,
# on PoCL, the application tests and the record/replay example; with
# VORN_CROSS_ALL_TESTS=1 every test. Left out either way: the death tests,
# which re-execute the test program (qemu-user cannot without binfmt_misc),
# and the fuzz tests, whose scripts start the target's programs without the
# emulator.
select=(-L '^(vorn_core_tests|vorn_roundtrip_tests|vorn_platform_tests|package|vorn_exports_tests|example)$')
[ "${VORN_CROSS_ALL_TESTS:-0}" = 1 ] && select=()
(cd "$build" && QEMU_LD_PREFIX="$pocl_root" OCL_ICD_VENDORS="$pocl_root/vendors" \
  POCL_CACHE_DIR="$build/pocl-cache" ctest --output-on-failure -j"$(nproc)" --timeout 300 \
  "${select[@]}" -E '^(JobQueueExitTest\.|SysTraceAndroidPartialTest\.|fuzz\.)')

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
