# Three headless runs of one generated song by the profile "Alice", as a
# player would make them, signing in through the menus (MenusSignIn.sh
# wrote them and Input/signin.script into the folder):
#   1. a fresh folder: Alice is made, gets new save data, plays, and the
#      song's autosave is written; fv_saves lists and dumps her files;
#   2. her saves load with result 0;
#   3. her profile document cut short: the run shows "CorruptProfileDataWarning",
#      answered No by the script's Escape, plays unsaved, and both of her
#      files stay byte for byte.
#   cmake -DPROGRAM=<fretvault> -DSAVES=<fv_saves> -DMENUKIT=<fv_menukit>
#         -DFOLDER=<song folder> -DARRANGEMENT=<id> -P ProfileRuns.cmake
set(cloud ${FOLDER}/Tmp/Cloud/1)
file(REMOVE_RECURSE ${FOLDER}/Tmp/Cloud)
execute_process(COMMAND ${MENUKIT} keys ${FOLDER} signinno sign-in Alice back
                RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "fv_menukit keys: exit code ${code}")
endif()

function(play expected what script)
  execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER}
                          Headless.Game=TQGame_PlaySong_Flow
                          Headless.Arrangement=${ARRANGEMENT}
                          --load-block urn:Menus Headless.InputScript=${FOLDER}/Input/${script}.script
                          TQ.EnableAutoPlay=true
                          Headless.FrameRate=0
                          ServiceManager.Sleep=5
                          Log.Destinations.Console.Type=Printf
                          Log.Destinations.Console.UseDefaults=1
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 200)
  if(NOT code EQUAL 0 OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "${what}: exit code ${code}, expected \"${expected}\"\n--- stdout\n${out}--- stderr\n${err}")
  endif()
  message(STATUS "${what}: as expected")
endfunction()

function(check_tool expected)
  execute_process(COMMAND ${SAVES} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out)
  if(NOT code EQUAL 0 OR NOT out MATCHES "${expected}")
    message(FATAL_ERROR "fv_saves ${ARGN}: exit code ${code}, expected \"${expected}\"\n${out}")
  endif()
endfunction()

play("profile Alice made.*saves loaded with result 3.*dialog CreatingNewSaveData shown.*heard OnSignInFlowComplete.*song 1 of the first player's profile.*dialog AutosaveSaving shown.*session: profiles saved"
     "first run" signin)
check_tool("1 local profiles.*Alice, .*PROFILE 0 [(]success[)] PRFLDB 0 [(]success[)]" list ${cloud})
file(GLOB profile ${cloud}/*_PROFILE)
file(GLOB persistent ${cloud}/*_PRFLDB)
check_tool("kind 0x12121212.*\"SongsPlayed\" : 1" dump ${profile})

play("profile Alice selected.*saves loaded with result 0.*heard OnSignInFlowComplete.*song 2 of the first player's profile.*session: profiles saved"
     "second run" signin)

file(READ ${profile} bytes HEX)
string(SUBSTRING "${bytes}" 0 100 bytes)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${bytes}")
execute_process(COMMAND sh -c "printf '${escaped}' > '${profile}'")
file(READ ${profile} cut HEX)
file(READ ${persistent} kept HEX)
play("saves loaded with result 4.*dialog CorruptProfileDataWarning shown.*dialog CorruptProfileDataWarning answered No.*heard OnSignInFlowComplete.*score 100000"
     "third run" signinno)
file(READ ${profile} after HEX)
file(READ ${persistent} keptAfter HEX)
if(NOT after STREQUAL cut OR NOT keptAfter STREQUAL kept)
  message(FATAL_ERROR "third run: a file of the profile changed")
endif()
if(profile STREQUAL "" OR after STREQUAL "")
  message(FATAL_ERROR "no profile document")
endif()
