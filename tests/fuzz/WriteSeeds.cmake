# cmake -DTOOL=<seed writer> -DDIR=<directory> -P WriteSeeds.cmake: writes the
# seed corpus afresh. The samples run on the system's platform library, whose
# leaks are not ours to report.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND ${TOOL} ${DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed: ${result}")
endif()
