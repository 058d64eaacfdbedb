# Three headless runs of one generated song by the profile "Alice" (signed in
# through the menus MenusSignIn.sh wrote into the folder): played by
# auto-play, played by nobody, played by auto-play again. Her save then holds
# the song's save with the high score of 100000 and two booked scores (the
# run nobody played books nothing), read back with fv_saves dump.
#   cmake -DPROGRAM=<fretvault> -DSAVES=<fv_saves> -DFOLDER=<song folder>
#         -DARRANGEMENT=<id> -P SongRecordRuns.cmake
set(cloud ${FOLDER}/Tmp/Cloud/1)
file(REMOVE_RECURSE ${FOLDER}/Tmp/Cloud)

function(play what)
  execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER}
                          Headless.Game=TQGame_PlaySong_Flow
                          Headless.Arrangement=${ARRANGEMENT}
                          --load-block urn:Menus
                          Headless.InputScript=${FOLDER}/Input/signin.script ${ARGN}
                          Headless.FrameRate=0
                          ServiceManager.Sleep=5
                          Log.Destinations.Console.Type=Printf
                          Log.Destinations.Console.UseDefaults=1
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 200)
  if(NOT code EQUAL 0 OR NOT out MATCHES "session: profiles saved")
    message(FATAL_ERROR "${what}: exit code ${code}, no save\n--- stdout\n${out}--- stderr\n${err}")
  endif()
  message(STATUS "${what}: played and saved")
endfunction()

play("auto-play" TQ.EnableAutoPlay=true)
play("nobody playing")
play("auto-play again" TQ.EnableAutoPlay=true)

file(GLOB profile ${cloud}/*_PROFILE)
execute_process(COMMAND ${SAVES} dump ${profile} RESULT_VARIABLE code OUTPUT_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "fv_saves dump: exit code ${code}\n${out}")
endif()
# The song save's members, in the dump's layout.
if(NOT out MATCHES "\"model\" : \"TQSongSave\"")
  message(FATAL_ERROR "no song save in Alice's profile\n${out}")
endif()
if(NOT out MATCHES "\"HighScore\" : \"100000(\\.0+)?\"")
  message(FATAL_ERROR "the song save's high score is not 100000\n${out}")
endif()
string(REGEX MATCH "\"Scores\" : {[^}]*}" scores "${out}")
string(REGEX MATCHALL "\"[0-9]+\" : \"[0-9.]+\"" entries "${scores}")
list(LENGTH entries count)
if(NOT count EQUAL 2 OR NOT scores MATCHES "\"0\" : \"100000" OR NOT scores MATCHES "\"1\" : \"100000")
  message(FATAL_ERROR "the song save's scores are not two of 100000: ${scores}\n${out}")
endif()
message(STATUS "Alice's song save: high score 100000, ${count} scores")
