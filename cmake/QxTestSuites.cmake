# Lists the tests of one GoogleTest program and writes a CTest file with one test per test suite
# (`--gtest_filter=<suite>.*`). Run after the program is linked:
#   cmake -D EXE=<program> -D BUILD_DIR=<dir> -D MODULE_DIR=<dir> -D SOURCE_DIR=<dir>
#         -D OUT=<file> -D WORKDIR=<dir> -D TIMEOUT=<s> -P QxTestSuites.cmake
# One process per suite instead of one per test: a sanitized program spends most of a short test
# starting and stopping, and the suites of a program are independent of each other's order.
# The folders reach every test through `env` as its launcher.
set(LAUNCHER env "QX_BUILD_DIR=${BUILD_DIR}" "QX_MODULE_DIR=${MODULE_DIR}" "QX_SOURCE_DIR=${SOURCE_DIR}")
execute_process(
  COMMAND ${LAUNCHER} ${EXE} --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end their name with a dot; tests are indented.
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(content "")
foreach(suite IN LISTS suites)
  set(args "")
  foreach(part IN LISTS LAUNCHER)
    string(APPEND args " [==[${part}]==]")
  endforeach()
  string(APPEND content
    "add_test([==[${suite}]==]${args} [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TIMEOUT})\n")
endforeach()
file(WRITE "${OUT}.new" "${content}")
file(RENAME "${OUT}.new" "${OUT}")
