# Cross build for 64-bit ARM Linux with Debian's GNU toolchain
# (g++-aarch64-linux-gnu); libraries of the target come from its multiarch
# packages (e.g. ocl-icd-opencl-dev:arm64, libgtest-dev:arm64). Programs built
# for the target run under qemu-aarch64 (qemu-user), which CTest uses as the
# emulator; they load the target's C and C++ libraries from multiarch too
# (libc6:arm64, libstdc++6:arm64), so that the dynamic linker and the C
# library come from one package (else set QEMU_LD_PREFIX to a sysroot).
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVORN_BUILD_TESTS=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross toolchain's own root first (its C and C++ run-time libraries),
# then the system, where multiarch puts the target's packages under
# lib/aarch64-linux-gnu; programs of the build host are never taken from it.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
