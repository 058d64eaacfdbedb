# Plays a song twice: once started by the flow world's Lua scripts through
# TourStage (no Headless.Game), once by the headless flow's own driver
# (Headless.Game=TQGame_PlaySong_Flow), with the same instrument take when
# one is named. Both runs must end cleanly and print the same result line
# ("<song> (<arrangement>): <hits> of <notes> notes hit, ..., score <n>");
# the scripted run's log must show the scripts' road: the song they chose,
# the game they made and started, their dozen queries and their polling.
# With -DRENDERER=simulated the scripted run draws on the simulated
# renderer, so the session has its render frame, and the road holds the
# loading indicator's flag the scripts read and set (false, then true);
# without a renderer there is no frame and the flag reads false.
#   cmake -DPROGRAM=<path> -DFOLDER=<program folder> -DWORLD=<flow world>
#         -DARRANGEMENT=<id> [-DINPUT=<wav>] [-DRENDERER=simulated] -P ScriptedSongRun.cmake
set(renderer "")
set(loading "false, then false")
if(DEFINED RENDERER)
  set(renderer "Headless.Renderer=${RENDERER}")
  set(loading "false, then true")
endif()
set(input "")
if(DEFINED INPUT)
  set(input "Headless.Input=${INPUT}")
endif()
set(console Log.Destinations.Console.Type=Printf Log.Destinations.Console.UseDefaults=1)
execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER} --load-block urn:Flow
                        AssetWeb.Path=${WORLD} ${renderer} ${input} ${console}
                RESULT_VARIABLE scripted_code OUTPUT_VARIABLE scripted ERROR_VARIABLE scripted_err
                TIMEOUT 300)
execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER}
                        Headless.Game=TQGame_PlaySong_Flow Headless.Arrangement=${ARRANGEMENT}
                        ${input}
                RESULT_VARIABLE driven_code OUTPUT_VARIABLE driven ERROR_VARIABLE driven_err
                TIMEOUT 300)

set(result "[^\n]* [(][A-Za-z]+[)]: [0-9]+ of [0-9]+ notes hit, [0-9]+ missed, accuracy [0-9]+ %, score [0-9]+[^\n]*")
string(REGEX MATCH "${result}" scripted_line "${scripted}")
string(REGEX MATCH "${result}" driven_line "${driven}")
set(problems "")
if(NOT scripted_code EQUAL 0)
  string(APPEND problems "the scripted run exited with ${scripted_code}\n")
endif()
if(NOT driven_code EQUAL 0)
  string(APPEND problems "the Headless.Game run exited with ${driven_code}\n")
endif()
if(NOT driven_line)
  string(APPEND problems "no result line from the Headless.Game run\n")
elseif(NOT scripted_line STREQUAL driven_line)
  string(APPEND problems "the results differ:\n  scripted:      ${scripted_line}\n  Headless.Game: ${driven_line}\n")
endif()
# The scripts' road, in its order.
set(road "")
foreach(step
    "flow: the session announces [^\n]* [(]${ARRANGEMENT}[)]"
    "session: game TQGame_PlaySong_Flow created"
    "headless: the scripts' game TQGame_PlaySong_Flow plays arrangement ${ARRANGEMENT} [(]named by their music manager[)]"
    "flow: song game started for arrangement ${ARRANGEMENT}"
    "flow: loading finished: ${loading}"
    "headless: game TQGame_PlaySong_Flow started"
    "flow: query 1: TQMusicService_GetMusicManager[(][)] is this manager = true"
    "flow: query 2: TQMusicService_DoesGameExist[(][)] is the game entity = true"
    "flow: query 7: TQGame_GetGuitarStringsCount[(]0[)] = 6"
    "flow: query 12: GetPlatform[(][)] = WIN32"
    "flow: game time 5 s"
    "headless: game TQGame_PlaySong_Flow stopped and saved")
  if(road)
    string(APPEND road ".*")
  endif()
  string(APPEND road "${step}")
  if(NOT scripted MATCHES "${road}")
    string(APPEND problems "the scripted run's log lacks \"${step}\" (after the steps before it)\n")
    break()
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}--- scripted stdout\n${scripted}--- scripted stderr\n${scripted_err}"
                      "--- Headless.Game stdout\n${driven}--- Headless.Game stderr\n${driven_err}")
endif()
message(STATUS "both runs: ${driven_line}")
