# Install helpers: one export set for CMake consumers, one pkg-config file per library.

set(BRIMLOCK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Brimlock)

# Installs a shared library with its public headers into the Brimlock export set.
#   brimlock_install_library(target HEADERS ... [HEADER_DIR subdir])
function(brimlock_install_library target)
  cmake_parse_arguments(ARG "" "HEADER_DIR" "HEADERS" ${ARGN})
  set(header_dest ${CMAKE_INSTALL_INCLUDEDIR})
  if(ARG_HEADER_DIR)
    set(header_dest ${header_dest}/${ARG_HEADER_DIR})
  endif()
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${header_dest}>)
  install(TARGETS ${target} EXPORT BrimlockTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(ARG_HEADERS)
    install(FILES ${ARG_HEADERS} DESTINATION ${header_dest})
  endif()
  set_property(GLOBAL APPEND PROPERTY BRIMLOCK_EXPORTED_TARGETS ${target})
endfunction()

# Writes and installs <name>.pc.
#   brimlock_install_pkgconfig(name DESCRIPTION text LIB libname [CFLAGS extra])
function(brimlock_install_pkgconfig name)
  cmake_parse_arguments(ARG "" "DESCRIPTION;LIB;CFLAGS" "" ${ARGN})
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${ARG_DESCRIPTION})
  set(PC_LIB ${ARG_LIB})
  set(PC_CFLAGS ${ARG_CFLAGS})
  file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
       ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

function(brimlock_install_exports)
  include(CMakePackageConfigHelpers)
  get_property(exported GLOBAL PROPERTY BRIMLOCK_EXPORTED_TARGETS)
  if(exported)
    install(EXPORT BrimlockTargets NAMESPACE Brimlock:: DESTINATION ${BRIMLOCK_CMAKE_DIR})
  endif()
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BrimlockConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/BrimlockConfig.cmake
                                INSTALL_DESTINATION ${BRIMLOCK_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/BrimlockConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/BrimlockConfig.cmake
                ${PROJECT_BINARY_DIR}/BrimlockConfigVersion.cmake
          DESTINATION ${BRIMLOCK_CMAKE_DIR})
endfunction()
