# Plays a song headless with a WAV file as the instrument, through the sound
# engine with its mix written to a WAV file, and again with no sound at all:
# the song time must follow the engine's play position, the instrument must
# go through its tone, both runs must give the same result line, and the mix
# must hold the song's own audio and the instrument.
#   cmake -DPROGRAM=<fretvault> -DWAVCHECK=<fv_wavcheck> -DFOLDER=<program folder>
#         -DARRANGEMENT=<id> -DINPUT=<take.wav> -DSONG=<the song's own WAV>
#         -P HearSong.cmake
set(result "headless: [0-9]+/[0-9]+ notes hit, accuracy [0-9.]+, score [0-9]+")
set(problems "")
foreach(run heard silent)
  set(extra "")
  if(run STREQUAL "heard")
    set(extra "Headless.Capture=${FOLDER}/mix.wav")
  else()
    set(extra "Headless.Audio=none")
  endif()
  execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER}
                          Headless.Game=TQGame_PlaySong_Flow
                          Headless.Arrangement=${ARRANGEMENT}
                          Headless.Input=${INPUT} ${extra}
                          Tuner.PreSongTuner=false ServiceManager.Sleep=0
                          Log.Destinations.Console.Type=Printf
                          Log.Destinations.Console.UseDefaults=1
                  RESULT_VARIABLE code OUTPUT_VARIABLE out_${run} ERROR_VARIABLE err
                  TIMEOUT 300)
  string(REGEX MATCH "${result}" line_${run} "${out_${run}}")
  if(NOT code EQUAL 0 OR NOT line_${run})
    string(APPEND problems "${run}: exit code ${code}, result \"${line_${run}}\"\n")
  endif()
endforeach()
message(STATUS "heard:  ${line_heard}")
message(STATUS "silent: ${line_silent}")
if(NOT line_heard STREQUAL line_silent)
  string(APPEND problems "the song through the engine scored apart from the silent song\n")
endif()
foreach(needed "tone: Crunch activated for player 0"
               "audio: Play_[A-Za-z]+: [1-9][0-9]* play positions read from the sound engine"
               "headless: [1-9][0-9]* frames of the mix written")
  if(NOT out_heard MATCHES "${needed}")
    string(APPEND problems "the heard run did not say \"${needed}\"\n")
  endif()
endforeach()
execute_process(COMMAND ${WAVCHECK} --song ${SONG} --take ${INPUT} ${FOLDER}/mix.wav
                RESULT_VARIABLE code OUTPUT_VARIABLE check)
message(STATUS "${check}")
if(NOT code EQUAL 0)
  string(APPEND problems "the mix lacks the song or the instrument:\n${check}")
endif()
if(problems)
  message(FATAL_ERROR "${problems}--- heard\n${out_heard}")
endif()
