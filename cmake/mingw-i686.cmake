# Cross build for 32-bit Windows with mingw-w64 (posix threads) on Debian.
# Use: cmake --preset mingw-i686-release, or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER   i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  i686-w64-mingw32-windres)

# Floating point in SSE2 registers, as on x86-64: with the x87 unit a double
# keeps extra precision until it happens to be stored, so the same sum could
# compare unequal to itself depending on where the compiler spilled it (text
# drawn twice at one point would read twice). Every processor that runs a
# supported Windows has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Ask the compiler where its target root is instead of naming a path: libz.a of
# the mingw zlib package sits in <root>/lib.
execute_process(
  COMMAND ${CMAKE_C_COMPILER} -print-file-name=libz.a
  OUTPUT_VARIABLE _kestrova_libz
  OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_kestrova_lib "${_kestrova_libz}" DIRECTORY)
get_filename_component(_kestrova_root "${_kestrova_lib}/.." ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH "${_kestrova_root}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the cross-built test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
