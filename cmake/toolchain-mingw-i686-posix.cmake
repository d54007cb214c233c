# Windows 32-bit cross build with the posix-threads variant of mingw-w64,
# whose C++ runtime has std::mutex and std::thread (GoogleTest needs them):
# the Windows test executables. The shipped Zorv32.dll is built with
# toolchain-mingw-i686.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
