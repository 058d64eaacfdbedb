# Plays a song from a take and then its replay, with the mix written to a WAV
# file: the replay must judge the same hits to the same score, play the
# session's recording "Recorder.wav" through the song bank's external source,
# and its part of the mix must hold the song and the recorded instrument. A
# run from a silent take is the check's counterpart: its replay holds the
# song alone.
#   cmake -DPROGRAM=<fretvault> -DWAVCHECK=<fv_wavcheck> -DFOLDER=<program folder>
#         -DARRANGEMENT=<id> -DINPUT=<take.wav> -DSILENT=<silent take>
#         -DSONG=<the song's own WAV> -DSKIP=<the replay's first frame in the mix>
#         -P ReplaySong.cmake
set(result "Generated 1 [(]Lead[)]: [0-9]+ of [0-9]+ notes hit[^\n]*")
set(problems "")
foreach(run played silent)
  set(take ${INPUT})
  set(expected 0)
  if(run STREQUAL "silent")
    set(take ${SILENT})
    set(expected 1)
  endif()
  set(mix ${FOLDER}/replay-${run}.wav)
  execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER}
                          Headless.Game=TQGame_PlaySong_Flow,TQGame_PlaySong_Replay
                          Headless.Arrangement=${ARRANGEMENT}
                          Headless.Input=${take} Headless.Capture=${mix}
                          Log.Destinations.Console.Type=Printf
                          Log.Destinations.Console.UseDefaults=1
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 300)
  string(REGEX MATCHALL "${result}" lines "${out}")
  list(LENGTH lines count)
  list(REMOVE_DUPLICATES lines)
  list(LENGTH lines kinds)
  message(STATUS "${run}: ${lines}")
  if(NOT code EQUAL 0 OR NOT count EQUAL 2 OR NOT kinds EQUAL 1)
    string(APPEND problems "${run}: exit code ${code}, ${count} result lines, ${kinds} kinds\n")
  endif()
  foreach(needed "recorder: Recorder[.]wav holds 1[89][.][0-9]+ s of input slot 0"
                 "posted Play_ReplayExternal [(]source ReplayExternal, file Recorder[.]wav, codec 1[)]: playing")
    if(NOT out MATCHES "${needed}")
      string(APPEND problems "${run}: the run did not say \"${needed}\"\n")
    endif()
  endforeach()
  execute_process(COMMAND ${WAVCHECK} --skip ${SKIP} --song ${SONG} --take ${INPUT} ${mix}
                  RESULT_VARIABLE code OUTPUT_VARIABLE check)
  message(STATUS "${run}'s replay: ${check}")
  if(NOT code EQUAL expected)
    string(APPEND problems "${run}: the replay's mix check answered ${code}:\n${check}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
