# Helpers shared by the project's CMake files.

# qx_test_precompiled_header(): the test framework's header compiled once for every test program.
# Parsing it is most of the time a small test source takes to compile; the test programs reuse
# the header compiled by this object library (qx_add_test). Its flags are the test programs' own
# (GCC falls back to the header's text where they differ, so a mismatch costs time, not a test).
function(qx_test_precompiled_header)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/qx_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Owner of the test programs' precompiled header.\n")
  add_library(qx_test_pch OBJECT ${source})
  target_link_libraries(qx_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(qx_test_pch PRIVATE <gtest/gtest.h>)
  # Compiled as the programs' sources are: position-independent for an executable.
  set_target_properties(qx_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(qx_test_pch PRIVATE -fPIE)
  qx_test_compile_options(qx_test_pch)
endfunction()

# The compile options every test program's sources get.
function(qx_test_compile_options target)
  if(QX_SANITIZE)
    # Test sources are compiled without optimisation and without the undefined-behaviour checks:
    # the code under test keeps -O1 and both sanitizers, and the test bodies (assertion macros,
    # registration) compile several times faster this way; AddressSanitizer still watches them.
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

# qx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers it with CTest, one test per test suite. Every test
# runs with a fresh temporary folder available in QX_TEST_TMP (the fixtures create their machines
# under it).
function(qx_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main pthread)
  qx_test_compile_options(${name})
  if(TARGET qx_test_pch)
    target_precompile_headers(${name} REUSE_FROM qx_test_pch)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The variables reach each test through `env` as its launcher. After linking, the program's
  # suites are listed into a CTest file that CTest includes when it runs (one test per suite).
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DEXE=$<TARGET_FILE:${name}>" -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DMODULE_DIR=${QX_MODULE_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${suites_file} -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR} -DTIMEOUT=${ARG_TIMEOUT}
      -P ${PROJECT_SOURCE_DIR}/cmake/QxTestSuites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${suites_file}]==])\n"
    "  include([==[${suites_file}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# qx_add_benchmark(<name> SOURCES <files...> LIBS <targets...>): a Google Benchmark program; it
# finds testing/bench/BenchTimes.h.
# It is also registered with CTest as <name>Smoke, one brief run that judges no figure (the test
# command runs these so that no benchmark rots); tools/bench runs the programs for their figures.
function(qx_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(QX_BENCHMARKS)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark pthread)
    # The shared console report that keeps the times for the ratios (BenchTimes.h).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/bench)
    add_test(NAME ${name}Smoke
      COMMAND env "QX_TEST_TMP=${CMAKE_BINARY_DIR}/tmp" "QX_BUILD_DIR=${CMAKE_BINARY_DIR}"
        "QX_MODULE_DIR=${QX_MODULE_DIR}" "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        $<TARGET_FILE:${name}> --benchmark_min_time=0.01)
    set_tests_properties(${name}Smoke PROPERTIES FIXTURES_REQUIRED benchmark_tmp TIMEOUT 600)
  endif()
endfunction()

# qx_target_resources(<target> RC <script> [INCLUDES <folders...>])
# Compiles a resource script with qxrc into a generated source added to <target>; the resources
# land in the module's resource section. Headers and data files the script uses are tracked.
# With QX_RC set, the scripts are compiled by that already built qxrc instead of the build's own
# (a build that only checks sources need not build the resource compiler first).
set(QX_RC "" CACHE FILEPATH "An already built qxrc to compile the resource scripts with (empty: the build's own)")
function(qx_target_resources target)
  cmake_parse_arguments(ARG "" "RC" "INCLUDES" ${ARGN})
  get_filename_component(script ${ARG_RC} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(includes "")
  foreach(dir ${ARG_INCLUDES})
    get_filename_component(abs ${dir} ABSOLUTE)
    list(APPEND includes -I ${abs})
  endforeach()
  set(rc qxrc)
  if(QX_RC)
    set(rc ${QX_RC})
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${rc} ${includes} -o ${out} --depfile ${out}.d ${script}
    DEPENDS ${rc} ${script}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${ARG_RC}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# qx_add_module(<target> FILE <platform file name> [SOURCES <files...>] [RC <script>]
#               [RC_INCLUDES <folders...>] [EXPORTS <name[@ordinal]>...] [LIBS <targets...>])
# Builds a module: a shared object named exactly <platform file name> (drvpanel.dll, winspool.drv
# ...) in ${QX_MODULE_DIR}, linked against the platform. Its internal references bind to itself,
# as the platform's modules do. With EXPORTS only the listed names (plus DllMain) are visible to
# GetProcAddress, and name@ordinal entries make the function reachable by ordinal too. A module
# target in LIBS becomes a load-time dependency that the platform's loader resolves by file name.
function(qx_add_module target)
  cmake_parse_arguments(ARG "" "FILE;RC" "SOURCES;RC_INCLUDES;EXPORTS;LIBS" ${ARGN})
  if(NOT ARG_FILE)
    message(FATAL_ERROR "qx_add_module(${target}): FILE is required")
  endif()
  string(REGEX MATCH "\\.[^.]*$" suffix "${ARG_FILE}")
  string(REGEX REPLACE "\\.[^.]*$" "" stem "${ARG_FILE}")
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${stem}" SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY ${QX_MODULE_DIR}
    # The project's host libraries only: other modules are found through the machine's folders.
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
  target_link_libraries(${target} PRIVATE qxplatform ${ARG_LIBS})
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  # clang links the sanitizer runtime into programs only: its sanitized builds resolve it when loaded.
  if(NOT ((QX_FUZZERS OR QX_SANITIZE) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  if(ARG_RC)
    qx_target_resources(${target} RC ${ARG_RC} INCLUDES ${ARG_RC_INCLUDES})
  endif()
  if(ARG_EXPORTS)
    set(entries "")
    set(names "DllMain;qx_module_ordinals")
    foreach(export ${ARG_EXPORTS})
      if(export MATCHES "^([A-Za-z_][A-Za-z0-9_]*)@([0-9]+)$")
        list(APPEND names ${CMAKE_MATCH_1})
        string(APPEND entries "    {${CMAKE_MATCH_2}, \"${CMAKE_MATCH_1}\"},\n")
      elseif(export MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        list(APPEND names ${export})
      else()
        message(FATAL_ERROR "qx_add_module(${target}): bad export '${export}' (name or name@ordinal)")
      endif()
    endforeach()
    set(table ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.cpp)
    file(CONFIGURE OUTPUT ${table} CONTENT
"// Ordinal table of ${ARG_FILE}; generated by qx_add_module.
#include \"platform/Types.h\"
#include \"platform/internal/ModuleExports.h\"

extern \"C\" PLATFORM_EXPORT const platform::ModuleOrdinal qx_module_ordinals[] = {
${entries}    {0, nullptr},
};
" @ONLY)
    list(JOIN names "; " globals)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map)
    file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n" @ONLY)
    target_sources(${target} PRIVATE ${table})
    # The table's layout is the loader's own: only this generated file sees that internal header.
    set_source_files_properties(${table} PROPERTIES
      INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:qxplatform_internal,INTERFACE_INCLUDE_DIRECTORIES>")
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# qx_leave_out_of_all(<regex>): takes the targets whose names match out of the default build
# (they are still built where a target of the default build needs them).
function(qx_leave_out_of_all pattern)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      if(target MATCHES "${pattern}")
        set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL ON)
      endif()
    endforeach()
  endwhile()
endfunction()
