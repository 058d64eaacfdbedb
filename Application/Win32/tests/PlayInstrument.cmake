# Plays a song headless with a WAV file as the instrument and checks the
# exit code and the share of its notes that were hit, from the result the
# run prints on standard output
# ("<song> (<arrangement>): <hits> of <notes> notes hit, ...").
#   cmake -DPROGRAM=<path> -DFOLDER=<program folder> -DARRANGEMENT=<id>
#         -DINPUT=<wav> -DMIN_PERCENT=<n> -DMAX_PERCENT=<n> -P PlayInstrument.cmake
execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER}
                        Headless.Game=TQGame_PlaySong_Flow
                        Headless.Arrangement=${ARRANGEMENT}
                        Headless.Input=${INPUT}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 300)
set(pattern "[(][A-Za-z]+[)]: ([0-9]+) of ([0-9]+) notes hit, [0-9]+ missed, accuracy [0-9]+ %, score [0-9]+")
string(REGEX MATCH "${pattern}" line "${out}")
set(problems "")
if(NOT code EQUAL 0)
  string(APPEND problems "exit code ${code}\n")
endif()
if(NOT line)
  string(APPEND problems "no result line\n")
else()
  set(hits ${CMAKE_MATCH_1})
  set(notes ${CMAKE_MATCH_2})
  if(notes EQUAL 0)
    string(APPEND problems "the song had no notes\n")
  else()
    math(EXPR percent "100 * ${hits} / ${notes}")
    message(STATUS "${line} (${percent} %)")
    if(percent LESS MIN_PERCENT OR percent GREATER MAX_PERCENT)
      string(APPEND problems
             "${hits} of ${notes} notes hit, expected ${MIN_PERCENT} to ${MAX_PERCENT} %\n")
    endif()
  endif()
endif()
if(problems)
  message(FATAL_ERROR "${INPUT}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
