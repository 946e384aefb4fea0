# Provides GTest::gtest and GTest::gtest_main.
#
# Native builds use the installed library (libgtest-dev). A cross build compiles
# GoogleTest from the source tree that Debian's googletest package installs, with
# the cross compiler, so the test programs link the same C++ runtime as ours.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(KESTROVA_GTEST_SOURCE_DIR "/usr/src/googletest/googletest"
    CACHE PATH "GoogleTest source tree used by cross builds")
if(NOT EXISTS "${KESTROVA_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${KESTROVA_GTEST_SOURCE_DIR}: install the "
                      "googletest package (scripts/deps.sh) or set KESTROVA_GTEST_SOURCE_DIR")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory("${KESTROVA_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

# Its headers are third-party code: keep our -Wconversion/-Werror out of them.
foreach(_kestrova_gtest_target gtest gtest_main)
  get_target_property(_kestrova_inc ${_kestrova_gtest_target} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${_kestrova_gtest_target} PROPERTIES
                        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_kestrova_inc}")
endforeach()
