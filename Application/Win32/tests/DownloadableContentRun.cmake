# Downloadable content in the program: a signed package of one pack in the
# program folder's "Content" is mounted under "Data/ContentMounts/<id>", its
# graph is merged into the asset locator's metadata and its database document
# loads, as does the sound bank the graph names; an unsigned package and one
# whose signature is another's are skipped.
#   cmake -DPROGRAM=<fretvault> -DPACK=<fv_dlcpack> -DSONGGEN=<fv_songgen>
#         -DBANKGEN=<fv_bankgen> -DFOLDER=<scratch folder> -P DownloadableContentRun.cmake
file(REMOVE_RECURSE ${FOLDER})
execute_process(COMMAND ${SONGGEN} folder ${FOLDER}/program --bars 2 OUTPUT_QUIET
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "fv_songgen failed")
endif()
file(MAKE_DIRECTORY ${FOLDER}/program/asset-web-metadata ${FOLDER}/program/Content)

set(pack ${FOLDER}/DlcSongs)
set(id "urn:uuid:5f000000-0000-4000-8000-0000000000d1")
set(vocabulary "http://fretvault.org/ns/aweb/1.0/")
file(WRITE ${pack}/AggregateGraph.nt
     "<${id}> <${vocabulary}name> \"DlcSongs\" .\n<${id}> <${vocabulary}relpath> \"Database/dlc.database.json\" .\n"
     "<${id}2> <${vocabulary}relpath> \"Audio/DlcTones.bnk\" .\n")
file(MAKE_DIRECTORY ${pack}/Audio)
execute_process(COMMAND ${BANKGEN} --tone 7:440:100 ${pack}/Audio/DlcTones.bnk OUTPUT_QUIET
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "fv_bankgen failed")
endif()
file(WRITE ${pack}/JSONLoadList.txt "Database\\dlc.database.json\n")
file(WRITE ${pack}/Database/dlc.database.json "{ \"Static\" : { \"DlcInfo\" : { \"Name\" : \"Downloaded\" } } }\n")
file(WRITE ${FOLDER}/Other/other.txt "other\n")

execute_process(COMMAND ${PACK} keygen ${FOLDER}/secret.key OUTPUT_VARIABLE public
                RESULT_VARIABLE code)
string(STRIP "${public}" public)
if(NOT code EQUAL 0 OR NOT public MATCHES "^[0-9A-F]+$")
  message(FATAL_ERROR "fv_dlcpack keygen failed: ${public}")
endif()
foreach(package "Songs|DlcSongs" "Unsigned|Other" "Altered|Other")
  string(REPLACE "|" ";" fields "${package}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  execute_process(COMMAND ${PACK} pack ${FOLDER}/program/Content/${name}.dat
                          --key ${FOLDER}/secret.key ${FOLDER}/${source}
                  RESULT_VARIABLE code OUTPUT_QUIET)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "fv_dlcpack pack ${name} failed")
  endif()
endforeach()
file(REMOVE ${FOLDER}/program/Content/Unsigned.dat.sig)
file(COPY_FILE ${FOLDER}/program/Content/Songs.dat.sig ${FOLDER}/program/Content/Altered.dat.sig)

execute_process(COMMAND ${PROGRAM} --program-folder ${FOLDER}/program --frames 300
                        ServiceManager.Sleep=5 AssetWeb.Path=${FOLDER}/program
                        DLC.PublicKey=${public}
                        Log.Destinations.Console.Type=Printf
                        Log.Destinations.Console.UseDefaults=1
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(expected
    "Unsigned.dat is not signed by the publisher; skipped"
    "Altered.dat is not signed by the publisher; skipped"
    "pack DlcSongs mounted under Data/ContentMounts/DlcSongs"
    "graph of DlcSongs merged"
    "DatabaseService: added Data/ContentMounts/DlcSongs.Database.dlc.database.json"
    "audio: bank DlcTones.bnk in the sound engine")
foreach(line ${expected})
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "expected \"${line}\" (exit code ${code})\n--- stdout\n${out}--- stderr\n${err}")
  endif()
endforeach()
if(out MATCHES "pack Other mounted")
  message(FATAL_ERROR "a package that is not the publisher's was mounted\n${out}")
endif()
if(NOT code EQUAL 0)
  message(FATAL_ERROR "exit code ${code}\n${err}")
endif()
