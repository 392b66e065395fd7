# Compiler settings shared by every target of the project.

add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false positives from inlined standard-library code at -O2.
  add_compile_options(-Wno-maybe-uninitialized -Wno-stringop-overflow)
endif()
add_link_options(LINKER:--as-needed)

if(BRIMLOCK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(BRIMLOCK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRIMLOCK_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  # Coverage for libFuzzer in every object; only fuzz executables link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Installed paths the programs look up at run time. A relative value is taken under the prefix
# the running program was installed into (found from its own location), so an installed tree or
# package works wherever it lands; an absolute value is fixed at configure time.
#   brimlock_installed_path(VAR default docstring)
function(brimlock_installed_path var default docstring)
  set(${var} "${default}" CACHE STRING "${docstring}")
  # Trees configured before relocation cached the absolute form of the default: take it back.
  if("${${var}}" STREQUAL "${CMAKE_INSTALL_PREFIX}/${default}")
    set(${var} "${default}" CACHE STRING "${docstring}" FORCE)
  endif()
endfunction()

# The directory of the platform tools the installer runs.
brimlock_installed_path(BRIMLOCK_PLATFORM_TOOLS_DIR "${CMAKE_INSTALL_LIBEXECDIR}/brimlock"
                        "Install directory of the platform tools the installer runs")

# Adds a GoogleTest executable and registers its tests with ctest under a label.
#   brimlock_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT ...])
function(brimlock_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  include(GoogleTest)
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300
                                    ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
  endif()
endfunction()
