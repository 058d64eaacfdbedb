# Runs the program and checks its exit code and where its usage text went,
# for tests of the whole program, where CTest's own rule only tells zero from
# non-zero (a leak or a failed start-up is non-zero too).
#   cmake -DPROGRAM=<path> -DARGS=<arguments separated by commas>
#         -DEXIT_CODE=<n> [-DUSAGE_ON=stdout|stderr] -P RunProgram.cmake
# With -DSYMBOL=<name> instead, checks that the program defines the symbol.
if(DEFINED SYMBOL)
  execute_process(COMMAND nm ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "nm could not read ${PROGRAM}")
  endif()
  if(NOT symbols MATCHES "[ \t]${SYMBOL}\n")
    message(FATAL_ERROR "${PROGRAM} does not define ${SYMBOL}")
  endif()
  return()
endif()

string(REPLACE "," ";" arguments "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${arguments}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 60)
set(usage "usage: fretvault [--frames N]")
set(problems "")
if(NOT code STREQUAL EXIT_CODE)
  string(APPEND problems "exit code ${code}, expected ${EXIT_CODE}\n")
endif()
if(USAGE_ON STREQUAL "stdout")
  set(shown "${out}")
  set(silent "${err}")
else()
  set(shown "${err}")
  set(silent "${out}")
endif()
string(FIND "${shown}" "${usage}" at)
if(DEFINED USAGE_ON AND at EQUAL -1)
  string(APPEND problems "no usage text on ${USAGE_ON}\n")
endif()
string(FIND "${silent}" "${usage}" at)
if(DEFINED USAGE_ON AND NOT at EQUAL -1)
  string(APPEND problems "the usage text went to the other stream too\n")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM} ${ARGS}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
