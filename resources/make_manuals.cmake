# Writes the manual page and the bash completion of cfxtool, printed by the
# program itself from its one command list, and gzips the manual pages and the
# changelog for the Debian package (gzip -n: no name, no time stamp).
# Run as: cmake -DTOOL=<cfxtool> -DOUT=<folder> -P make_manuals.cmake
# A sanitizer build must not fail the build over what it finds at exit.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
foreach(what manual-page bash-completion)
  execute_process(COMMAND "${TOOL}" --${what} OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cfxtool --${what} failed: ${result}")
  endif()
  if(what STREQUAL "manual-page")
    file(WRITE "${OUT}/cfxtool.1" "${text}")
  else()
    file(WRITE "${OUT}/cfxtool.bash" "${text}")
  endif()
endforeach()
foreach(name cfxtool.1 marquetor.1 gwsim.1 changelog.Debian)
  execute_process(COMMAND gzip -9 -n -c "${OUT}/${name}" OUTPUT_FILE "${OUT}/${name}.gz" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${name} failed: ${result}")
  endif()
endforeach()
