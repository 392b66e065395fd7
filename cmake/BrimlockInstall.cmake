# Install helpers: one export set for CMake consumers, one pkg-config file per library, and the
# install components the Debian packages are cut from (cmake/BrimlockPackaging.cmake):
#   helper     swivane-helper, the platform tools, the anchor store, the release command
#   statusbar  the status panel's shared library (runtime)
#   host_tls   the TLS bridge's JNI library (runtime)
#   java       the jars and poms (cmake/BrimlockJava.cmake)
#   dev        headers, the CMake package, pkg-config files, the status panel's link name
# Every top-level directory installs into its own component unless a rule names one.

set(BRIMLOCK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Brimlock)
# The TLS bridge is a JNI module: the JVM loads it by its plain name, so it keeps an unversioned
# SONAME and lives where Debian's JVMs look for JNI libraries (java.library.path includes
# <libdir>/jni). Its compatibility is carried by its symbol version node and the jar's version.
set(BRIMLOCK_JNI_DIR ${CMAKE_INSTALL_LIBDIR}/jni)

# Installs a shared library with its public headers into the Brimlock export set.
#   brimlock_install_library(target COMPONENT component HEADERS ... [HEADER_DIR subdir]
#                            [DESTINATION libdir])
# The library goes to the runtime component, its headers and link name to "dev".
function(brimlock_install_library target)
  cmake_parse_arguments(ARG "" "HEADER_DIR;COMPONENT;DESTINATION" "HEADERS" ${ARGN})
  set(header_dest ${CMAKE_INSTALL_INCLUDEDIR})
  if(ARG_HEADER_DIR)
    set(header_dest ${header_dest}/${ARG_HEADER_DIR})
  endif()
  set(library_dest ${CMAKE_INSTALL_LIBDIR})
  if(ARG_DESTINATION)
    set(library_dest ${ARG_DESTINATION})
  endif()
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${header_dest}>)
  install(TARGETS ${target} EXPORT BrimlockTargets
          LIBRARY DESTINATION ${library_dest} COMPONENT ${ARG_COMPONENT} NAMELINK_COMPONENT dev)
  if(ARG_HEADERS)
    install(FILES ${ARG_HEADERS} DESTINATION ${header_dest} COMPONENT dev)
  endif()
endfunction()

# Writes and installs <name>.pc (names are lower case with hyphens: brimlock-statusbar).
#   brimlock_install_pkgconfig(name DESCRIPTION text LIB libname [LIBDIR dir] [CFLAGS extra]
#                              [VARIABLES "name=value"...])
# LIBDIR is relative to the prefix (default: the library directory). VARIABLES are written
# before the fields, so consumers can override them with --define-variable.
function(brimlock_install_pkgconfig name)
  cmake_parse_arguments(ARG "" "DESCRIPTION;LIB;LIBDIR;CFLAGS" "VARIABLES" ${ARGN})
  set(PC_NAME ${name})
  set(PC_DESCRIPTION ${ARG_DESCRIPTION})
  set(PC_LIB ${ARG_LIB})
  set(PC_CFLAGS ${ARG_CFLAGS})
  set(PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  if(ARG_LIBDIR)
    set(PC_LIBDIR ${ARG_LIBDIR})
  endif()
  list(JOIN ARG_VARIABLES "\n" PC_VARIABLES)
  file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
       ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()

function(brimlock_install_exports)
  include(CMakePackageConfigHelpers)
  install(EXPORT BrimlockTargets NAMESPACE Brimlock:: DESTINATION ${BRIMLOCK_CMAKE_DIR}
          COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/BrimlockConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/BrimlockConfig.cmake
                                INSTALL_DESTINATION ${BRIMLOCK_CMAKE_DIR}
                                PATH_VARS CMAKE_INSTALL_BINDIR)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/BrimlockConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/BrimlockConfig.cmake
                ${PROJECT_BINARY_DIR}/BrimlockConfigVersion.cmake
          DESTINATION ${BRIMLOCK_CMAKE_DIR} COMPONENT dev)
endfunction()
