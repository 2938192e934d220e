# Runs every case of a GoogleTest program in a process of its own, one after another, and
# fails when any case fails. For the Windows cross build, whose programs run under an
# emulator (Wine): listing the cases is part of this one test, limited by the test's own
# time limit, rather than a discovery step with a short limit of its own.
# Cases whose full name matches the regular expression in the environment variable
# I2C_EXCLUDED_TEST_CASES, if set, are left out.
# Usage: cmake -DPROGRAM=path [-DEMULATOR=path] -P run_test_cases.cmake
if(NOT PROGRAM)
  message(FATAL_ERROR "run_test_cases.cmake: PROGRAM is not set")
endif()
get_filename_component(name "${PROGRAM}" NAME)

execute_process(COMMAND ${EMULATOR} "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name} --gtest_list_tests failed (${status}):\n${listing}${listing_errors}")
endif()

# The listing: a line "Suite." (perhaps followed by "  # TypeParam = ...") starts a suite;
# each indented line "  Case" (perhaps followed by "  # GetParam() = ...") is one case.
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(cases)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*\\.)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    set(case "${suite}${CMAKE_MATCH_1}")
    if(NOT DEFINED ENV{I2C_EXCLUDED_TEST_CASES} OR NOT case MATCHES "$ENV{I2C_EXCLUDED_TEST_CASES}")
      list(APPEND cases "${case}")
    endif()
  endif()
endforeach()
list(LENGTH cases count)
if(count EQUAL 0)
  message(FATAL_ERROR "${name} lists no test cases:\n${listing}")
endif()

# A case whose process ended before its test began (no "[ RUN" line: the emulator failed to
# start or load the program, as Wine has been seen to do once in a while on a loaded machine)
# is run once more, and says so; a case that ran and failed is a failure at once.
set(failed)
foreach(case IN LISTS cases)
  execute_process(COMMAND ${EMULATOR} "${PROGRAM}" "--gtest_filter=${case}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0 AND NOT output MATCHES "\\[ RUN      \\]")
    message("${case}: the program ended before the test began (exit status ${status}); "
            "running it once more\n${output}")
    execute_process(COMMAND ${EMULATOR} "${PROGRAM}" "--gtest_filter=${case}"
                    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    list(APPEND failed "${case}")
    message("${case}: exit status ${status}\n${output}")
  endif()
endforeach()
list(LENGTH failed failures)
if(failures GREATER 0)
  string(REPLACE ";" "\n  " failed "${failed}")
  message(FATAL_ERROR "${name}: ${failures} of ${count} cases failed:\n  ${failed}")
endif()
message("${name}: all ${count} cases passed, each in a process of its own")
