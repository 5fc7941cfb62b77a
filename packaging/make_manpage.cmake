# Writes the manual page of the oesqx tool from its own --help and
# --version texts (help2man), gzipped as Debian wants it, so the page never
# drifts from the tool. A tool that does not answer --version gets no page
# and the build goes on; a stale page is removed first.
#
#   cmake -DTOOL=path/to/oesqx -DOUT=path/to/oesqx.1.gz -DWORK=scratch-dir -P make_manpage.cmake
foreach(var TOOL OUT WORK)
  if(NOT ${var})
    message(FATAL_ERROR "make_manpage.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE "${OUT}")
# The tool runs with a private root, so it never touches this machine's
# configuration or log folders.
file(MAKE_DIRECTORY "${WORK}/root/tmp")
set(run ${CMAKE_COMMAND} -E env OESQX_PATH_ROOT=${WORK}/root)

execute_process(COMMAND ${run} "${TOOL}" --version RESULT_VARIABLE answered OUTPUT_QUIET ERROR_QUIET)
if(NOT answered EQUAL 0)
  message(STATUS "oesqx does not answer --version yet: no manual page")
  return()
endif()
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man is not installed: no manual page for oesqx")
  return()
endif()

set(page "${WORK}/oesqx.1")
execute_process(
  COMMAND ${run} ${HELP2MAN} --no-info --no-discard-stderr --section 1
          --name "use electronic seals: seals, stamps, verification, web seals and keys"
          --output "${page}" "${TOOL}"
  RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  # The build goes on; the installation test misses the page and says so.
  message(WARNING "help2man could not write the manual page of oesqx")
  return()
endif()
# -n: no name or time stamp inside, so the same page gives the same bytes.
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
file(RENAME "${page}.gz" "${OUT}")
