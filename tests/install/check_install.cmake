# Installs BUILD_DIR into WORK_DIR/prefix and builds and runs the host program
# of HOST_DIR against it twice: through the CMake package and through
# pkg-config. Fails at the first thing that is not as a host expects.
cmake_minimum_required(VERSION 3.16)

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The host must print both reads of the text it wrote.
function(check_host what exe)
  run("${what} host" ${exe})
  foreach(source pixels handle)
    if(NOT run_output MATCHES "${source}: code128 \"Host 4711-A\"")
      message(FATAL_ERROR "${what} host printed no ${source} read:\n${run_output}")
    endif()
  endforeach()
  message(STATUS "${what} host:\n${run_output}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What is installed, and what is not.
set(installed include/zorv32.h include/zorv32_platform.h
          ${LIBDIR}/libZorv32.so ${LIBDIR}/cmake/Zorv32/Zorv32Config.cmake
          ${LIBDIR}/cmake/Zorv32/Zorv32ConfigVersion.cmake
          ${LIBDIR}/cmake/Zorv32/Zorv32Targets.cmake ${LIBDIR}/pkgconfig/zorv32.pc)
if(WITH_TOOL)
  list(APPEND installed bin/zorv)
endif()
foreach(f ${installed})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE stray RELATIVE ${prefix} ${prefix}/*.a ${prefix}/*gtest* ${prefix}/*zorv_tests*)
if(stray)
  message(FATAL_ERROR "installed, but for the build only: ${stray}")
endif()
# The linker name leads through the SONAME link to the versioned file.
execute_process(COMMAND readelf -d ${libdir}/libZorv32.so OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[(libZorv32\\.so\\.[0-9]+)\\]")
  message(FATAL_ERROR "libZorv32.so has no SONAME:\n${dynamic}")
endif()
if(NOT IS_SYMLINK ${libdir}/libZorv32.so OR NOT EXISTS ${libdir}/${CMAKE_MATCH_1})
  message(FATAL_ERROR "libZorv32.so is not a link to its SONAME ${CMAKE_MATCH_1}")
endif()
# The installed tool finds the installed library.
if(WITH_TOOL)
  run("installed zorv" ${prefix}/bin/zorv --help)
endif()

# 1. CMake: find_package(Zorv32) from the installation.
set(cmake_host ${WORK_DIR}/host-cmake)
run("host configure" ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${cmake_host}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
file(STRINGS ${cmake_host}/CMakeCache.txt found REGEX "^Zorv32_DIR:")
if(NOT found STREQUAL "Zorv32_DIR:PATH=${libdir}/cmake/Zorv32")
  message(FATAL_ERROR "find_package(Zorv32) found another package: ${found}")
endif()
run("host build" ${CMAKE_COMMAND} --build ${cmake_host})
check_host("CMake" ${cmake_host}/zorv_host)

# A 64-bit consumer pointed straight at the package is refused by it, not
# later by the linker.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/host-64
                        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_C_FLAGS=-m64
                        -DZorv32_DIR=${libdir}/cmake/Zorv32
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "version: [0-9.]+ \\(32bit\\)")
  message(FATAL_ERROR "a 64-bit host was not refused by find_package(Zorv32):\n${out}\n${err}")
endif()

# 2. pkg-config, looking at the installation only.
set(ENV{PKG_CONFIG_LIBDIR} ${libdir}/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
run("pkg-config" ${PKG_CONFIG} --variable=libdir zorv32)
string(STRIP "${run_output}" pc_libdir)
if(NOT pc_libdir STREQUAL libdir)
  message(FATAL_ERROR "zorv32.pc names libdir ${pc_libdir}, not ${libdir}")
endif()
run("pkg-config" ${PKG_CONFIG} --cflags --libs zorv32)
separate_arguments(flags UNIX_COMMAND "${run_output}")
run("pkg-config host build" ${C_COMPILER} -m32 -std=c11 -Wall -Wextra -pedantic -Werror
    ${HOST_DIR}/host.c ${flags} -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/host-pkgconfig)
check_host("pkg-config" ${WORK_DIR}/host-pkgconfig)
