# Install rules of Zorv32, included at the end of the top-level CMakeLists.txt.
#
#   include/zorv32.h, include/zorv32_platform.h       the public headers
#   lib/<multiarch>/libZorv32.so*                     the library (Zorv32.dll in bin/ on Windows)
#   lib/<multiarch>/cmake/Zorv32/                     Zorv32Config.cmake & co: Zorv32::Zorv32
#   lib/<multiarch>/pkgconfig/zorv32.pc               for pkg-config (i686-linux-gnu-pkg-config)
#   bin/zorv                                          the command-line tool
#
# The library is 32-bit only, so on a multiarch system it goes into the i386
# library directory (lib/i386-linux-gnu) whatever the prefix, where the i386
# dynamic loader and pkg-config look; the top-level CMakeLists.txt sets that
# default. The test-only static library is not installed.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORV_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Zorv32")

# zorv32_platform.h also on Windows, where it stands for <windows.h>: host
# code that includes it builds on both.
install(FILES ${CMAKE_SOURCE_DIR}/include/zorv32.h ${CMAKE_SOURCE_DIR}/include/zorv32_platform.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

target_include_directories(Zorv32 INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS Zorv32 EXPORT Zorv32Targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

if(TARGET zorv)
  if(NOT WIN32)
    # Finds the library of its own prefix wherever that prefix is moved.
    set_target_properties(zorv PROPERTIES INSTALL_RPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS zorv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package. The version file also refuses a consumer whose pointer size
# is not 4 bytes.
install(EXPORT Zorv32Targets NAMESPACE Zorv32:: FILE Zorv32Targets.cmake
        DESTINATION ${ZORV_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/Zorv32Config.cmake.in
  ${CMAKE_BINARY_DIR}/package/Zorv32Config.cmake
  INSTALL_DESTINATION ${ZORV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/Zorv32ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/Zorv32Config.cmake
              ${CMAKE_BINARY_DIR}/package/Zorv32ConfigVersion.cmake
        DESTINATION ${ZORV_CMAKE_DIR})

# pkg-config file. Its prefix is the one given at install time
# (`cmake --install build --prefix DIR`), so it is filled in then; the rest
# now. @ZORV_PC_PREFIX@ survives the first pass because configure_file does
# not expand substituted values again.
set(ZORV_PC_PREFIX "@ZORV_PC_PREFIX@")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(ZORV_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(ZORV_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/zorv32.pc.in ${CMAKE_BINARY_DIR}/package/zorv32.pc.in @ONLY)
install(CODE "set(ZORV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${CMAKE_BINARY_DIR}/package/zorv32.pc.in\" \"${CMAKE_BINARY_DIR}/package/zorv32.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/package/zorv32.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
