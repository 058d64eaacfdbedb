# Runs the program and checks its exit code and what it said, for tests of
# the whole program: CTest's own rules either look at the exit code only or,
# with a pass expression, at the output only.
#   cmake -DPROGRAM=<path> -DARGS=<arguments separated by commas>
#         -DEXIT_CODE=<n> [-DUSAGE_ON=stdout|stderr] [-DOUT=<regex>] [-DERR=<regex>]
#         [-DNOT_OUT=<regex>] [-DTIMEOUT=<seconds>] -P RunProgram.cmake
# OUT and ERR must match standard output and standard error; NOT_OUT must
# match neither. A regex written with "." for spaces keeps CTest's command
# line simple. "%2C" in an argument stands for a comma (Headless.Game=A%2CB),
# since commas separate the arguments. With -DSYMBOL=<name> instead, checks that the program defines
# the symbol; with -DLIBRARY=<shared library> too, that the program needs that library and the
# library defines it.
if(DEFINED SYMBOL)
  set(holder ${PROGRAM})
  if(DEFINED LIBRARY)
    execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE code)
    get_filename_component(library_name ${LIBRARY} NAME)
    if(NOT code EQUAL 0 OR NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[${library_name}\\]")
      message(FATAL_ERROR "${PROGRAM} does not need ${library_name}")
    endif()
    set(holder ${LIBRARY})
  endif()
  execute_process(COMMAND nm ${holder} OUTPUT_VARIABLE symbols RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "nm could not read ${holder}")
  endif()
  if(NOT symbols MATCHES "[ \t]${SYMBOL}\n")
    message(FATAL_ERROR "${holder} does not define ${SYMBOL}")
  endif()
  return()
endif()

if(NOT DEFINED TIMEOUT)
  set(TIMEOUT 60)
endif()
string(REPLACE "," ";" arguments "${ARGS}")
string(REPLACE "%2C" "," arguments "${arguments}")
execute_process(COMMAND ${PROGRAM} ${arguments}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT ${TIMEOUT})
set(usage "usage: fretvault [--frames N]")
set(problems "")
if(NOT code STREQUAL EXIT_CODE)
  string(APPEND problems "exit code ${code}, expected ${EXIT_CODE}\n")
endif()
if(DEFINED USAGE_ON)
  if(USAGE_ON STREQUAL "stdout")
    set(shown "${out}")
    set(silent "${err}")
  else()
    set(shown "${err}")
    set(silent "${out}")
  endif()
  string(FIND "${shown}" "${usage}" at)
  if(at EQUAL -1)
    string(APPEND problems "no usage text on ${USAGE_ON}\n")
  endif()
  string(FIND "${silent}" "${usage}" at)
  if(NOT at EQUAL -1)
    string(APPEND problems "the usage text went to the other stream too\n")
  endif()
endif()
if(DEFINED OUT AND NOT out MATCHES "${OUT}")
  string(APPEND problems "standard output does not match ${OUT}\n")
endif()
if(DEFINED ERR AND NOT err MATCHES "${ERR}")
  string(APPEND problems "standard error does not match ${ERR}\n")
endif()
if(DEFINED NOT_OUT AND ("${out}" MATCHES "${NOT_OUT}" OR "${err}" MATCHES "${NOT_OUT}"))
  string(APPEND problems "the output matches ${NOT_OUT}\n")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM} ${ARGS}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
