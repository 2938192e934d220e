# Optional tools: programs and libraries that some tests and targets use but the build does
# not need. Where one is missing, what needs it is reported, naming the Debian package that
# brings it: a target by one line when CMake configures, a test as skipped with one line.
#
# I2C_WITHOUT_OPTIONAL_TOOLS configures as if none of them were installed, so that a machine
# that has everything can check what a fresh machine with only the compiler, CMake and
# GoogleTest builds and runs.
option(I2C_WITHOUT_OPTIONAL_TOOLS
       "Configure as if MinGW-w64, Wine, sigrok-cli, libftdi1, valgrind, Google Benchmark and CLI11 were absent"
       OFF)

# Finds NAME into VAR with find_program (program) or find_path (path: the folder holding a
# header), extra arguments passed on; with I2C_WITHOUT_OPTIONAL_TOOLS, VAR is left not found.
function(i2c_find_optional how var name)
  if(I2C_WITHOUT_OPTIONAL_TOOLS)
    set(${var} "${var}-NOTFOUND" PARENT_SCOPE)
    return()
  endif()
  cmake_language(CALL find_${how} ${var} ${name} ${ARGN})
  set(${var} "${${var}}" PARENT_SCOPE)
endfunction()

# A test that only says it was skipped: WHAT could not be tested because the Debian packages
# PACKAGES are not installed. Its name, AREA.skipped.install_PACKAGES, is what CTest's summary
# lists among the tests that did not run, so the package shows without verbose output.
function(i2c_skipped_test area what)
  string(REPLACE ";" " " packages "${ARGN}")
  string(REPLACE ";" "_" name_packages "${ARGN}")
  set(name ${area}.skipped.install_${name_packages})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${what} (install the Debian package ${packages})")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
endfunction()

# The one configure line for a target left out because PACKAGE (Debian) is missing.
function(i2c_skipped_target what package)
  message(STATUS "Skipped: ${what} (install the Debian package ${package})")
endfunction()
