# Outside programs that the tests and benchmarks run: ImageMagick's convert and identify read and
# write the pictures they compare with. Each is looked up when the build is configured, so that a
# machine without it stops here with one line naming the Debian package that brings it, instead of
# failing test after test.

# qx_require_program(<program> <Debian package> <text the program's -version output must hold>)
# Another program of the same name (a machine may carry one) counts as missing.
function(qx_require_program program package signature)
  find_program(QX_PROGRAM_${program} ${program})
  set(ok FALSE)
  if(QX_PROGRAM_${program})
    execute_process(COMMAND ${QX_PROGRAM_${program}} -version
      OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc TIMEOUT 60)
    if(rc EQUAL 0 AND out MATCHES "${signature}")
      set(ok TRUE)
    endif()
  endif()
  if(NOT ok)
    # Looked up again at the next configuration, once the package is installed.
    unset(QX_PROGRAM_${program} CACHE)
    message(FATAL_ERROR "'${program}' (${signature}) not found: install the Debian package ${package}")
  endif()
endfunction()

qx_require_program(convert imagemagick ImageMagick)
qx_require_program(identify imagemagick ImageMagick)
