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

# The directory where the production platform tools live; the installer runs them by these
# absolute paths.
set(BRIMLOCK_PLATFORM_TOOLS_DIR "${CMAKE_INSTALL_FULL_LIBEXECDIR}/brimlock"
    CACHE PATH "Install directory of the platform tools the installer runs")

# Adds a GoogleTest executable and registers its tests with ctest under a label.
#   brimlock_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...])
function(brimlock_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()
