# Helpers shared by the project's CMake files.

# qx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers its tests with CTest. Every test runs with a fresh
# temporary folder available in QX_TEST_TMP (the fixtures create their machines under it).
function(qx_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main pthread)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QX_BUILD_DIR=${CMAKE_BINARY_DIR};QX_MODULE_DIR=${QX_MODULE_DIR};QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# qx_add_benchmark(<name> SOURCES <files...> LIBS <targets...>): a Google Benchmark program.
function(qx_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(QX_BENCHMARKS)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark pthread)
  endif()
endfunction()
