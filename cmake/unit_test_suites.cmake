# Run by CTest when it starts (tests/unit/CMakeLists.txt): one test for each
# GoogleTest suite of the unit test program, as the program itself lists
# them, so a new suite needs no line here. One process per suite rather than
# per test: the sanitizer build's start-up, repeated for each of hundreds of
# tests, cost more than the tests themselves.
#
# Given: exe (the unit test program), folder (the tests' working folder).
if(NOT EXISTS "${exe}")
  add_test(quorlin_unit_tests_NOT_BUILT "${exe}")
  return()
endif()
execute_process(COMMAND "${exe}" --gtest_list_tests
  WORKING_DIRECTORY "${folder}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # The listing itself as the one unit test: it fails again, with its output,
  # and the other tests still run.
  add_test(unit.listing "${exe}" --gtest_list_tests)
  set_tests_properties(unit.listing PROPERTIES WORKING_DIRECTORY "${folder}")
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(count 0)
foreach(line IN LISTS lines)
  # A suite's line: its name and a dot at the start ("Prefix/Suite." for a
  # parameterised one); the tests follow indented.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    add_test("unit.${suite}" "${exe}" "--gtest_filter=${suite}.*")
    set_tests_properties("unit.${suite}" PROPERTIES WORKING_DIRECTORY "${folder}")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${exe} --gtest_list_tests listed no test suite")
endif()
