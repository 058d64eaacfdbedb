# Runs a program and checks both its exit code and what it said: CTest's own
# rules look either at the exit code or, with a pass expression, at the
# output, never at both.
#   cmake -DPROGRAM=<path> -DARGC=<n> -DARG0=... -DARG1=... -DEXIT_CODE=<n>
#         [-DOUT=<regex>] [-DERR=<regex>] [-DNOT_OUT=<regex>] [-DQUIET_ERR=1]
#         [-DUSAGE=<text> -DUSAGE_ON=stdout|stderr] [-DTIMEOUT=<seconds>]
#         -P RunProgram.cmake
# OUT and ERR must match standard output and standard error, NOT_OUT neither;
# QUIET_ERR asks for nothing at all on standard error. USAGE must show on
# the stream USAGE_ON names and not on the other one.
if(NOT DEFINED TIMEOUT)
  set(TIMEOUT 60)
endif()
set(arguments "")
if(DEFINED ARGC AND ARGC GREATER 0)
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE ${last})
    list(APPEND arguments "${ARG${index}}")
  endforeach()
endif()
execute_process(COMMAND ${PROGRAM} ${arguments}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT ${TIMEOUT})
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
  string(FIND "${shown}" "${USAGE}" at)
  if(at EQUAL -1)
    string(APPEND problems "no usage text on ${USAGE_ON}\n")
  endif()
  string(FIND "${silent}" "${USAGE}" at)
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
if(QUIET_ERR AND NOT err STREQUAL "")
  string(APPEND problems "standard error is not empty\n")
endif()
if(problems)
  string(REPLACE ";" " " shown_arguments "${arguments}")
  message(FATAL_ERROR "${PROGRAM} ${shown_arguments}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
