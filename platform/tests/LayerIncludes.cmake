# Checks that the platform's internal headers stay inside the platform: components, their tests and
# demos, the test peers and the tools include the public headers and the testing hooks only.
# Run as a test: cmake -DSOURCE_DIR=<tree> -P LayerIncludes.cmake (fails naming the offenders).
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The top-level folders other than the platform itself and build or machine output.
file(GLOB tops LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(offenders "")
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${top}" OR top MATCHES "^(platform|build.*|sandbox|\\..*)$")
    continue()
  endif()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.hpp" "${SOURCE_DIR}/${top}/*.cpp"
       "${SOURCE_DIR}/${top}/*.cc" "${SOURCE_DIR}/${top}/*.c" "${SOURCE_DIR}/${top}/*.rc")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]platform/internal/")
    if(lines)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND offenders "${shown}: ${lines}")
    endif()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "platform internal headers included outside the platform:\n  ${text}")
endif()
