# Linux i386 build with clang on an amd64 Debian host, for the fuzz targets
# (libFuzzer and the sanitizer runtimes come with clang). As with the gcc
# toolchain, -m32 is part of the compiler setting.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang-14 -m32)
set(CMAKE_CXX_COMPILER clang++-14 -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(PKG_CONFIG_EXECUTABLE i686-linux-gnu-pkg-config CACHE FILEPATH "")
