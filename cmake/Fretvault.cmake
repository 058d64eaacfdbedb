# Build helpers shared by every library of the project.
#
# Each library is an OBJECT library so that every object file reaches the
# final link: class records, message handler records, message factories and
# the library registry are registered by static initialisers in files that
# nothing references by name, and an archive would drop them.
#
# Objects of an OBJECT library only reach targets that link it directly, so
# executables link the whole closure of their project libraries
# (fv_link_closure) instead of relying on transitive linking: its objects, or
# with FV_SHARED_LIBS (the sanitizer build) its libraries' shared twins.

include_guard(GLOBAL)

# The version every program prints for --version.
set(FV_VERSION 0.1.0)

set(FV_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(FV_WERROR)
  list(APPEND FV_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O2 and above reports overlapping copies inside libstdc++'s own
  # string appends (a "9223372036854775810 or more bytes" memcpy no string can
  # reach). The reports are the optimiser's, not the code's: the unoptimised,
  # sanitised build keeps the warning.
  list(APPEND FV_WARNINGS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
if(FV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A unity file includes our .cpp files, which GCC then takes for headers and
  # warns about every file-local type held by a class of the same file.
  list(APPEND FV_WARNINGS -Wno-subobject-linkage)
endif()

# fv_library(NAME <name> [DEPS <project libs>...] [LIBS <external libs>...]
#            [INCLUDES <extra public include dirs>...] [EXCLUDE <regexes>...]
#            [TEST_LIBS <extra libs of the tests>...])
# Sources: every .cpp below the current folder except those in tests/ folders.
# Tests: every .cpp below tests/ goes into one program, <name>_tests: each
# program links the library's whole closure, so one link per library is far
# cheaper than one per group. CTest runs the program in shards (fv_test);
# TEST_SHARDS sets their number where the cases are few but slow.
function(fv_library)
  cmake_parse_arguments(ARG "" "NAME;TEST_SHARDS" "DEPS;LIBS;INCLUDES;TEST_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # An empty library still carries its include folders and dependencies.
    set(sources ${FV_EMPTY_SOURCE})
  endif()
  add_library(${ARG_NAME} OBJECT ${sources})
  fv_unity_batches(${ARG_NAME} ${sources})
  if(FV_SHARED_LIBS)
    # Programs link without position independence; libraries' twins need it.
    set_property(TARGET ${ARG_NAME} PROPERTY POSITION_INDEPENDENT_CODE ON)
  endif()
  if(FV_PCH)
    fv_library_pch()
    target_compile_options(${ARG_NAME} PRIVATE -pthread)
    target_precompile_headers(${ARG_NAME} REUSE_FROM fv_library_pch)
  endif()
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_INCLUDES})
  target_compile_options(${ARG_NAME} PRIVATE ${FV_WARNINGS} -fno-exceptions ${FV_LIBRARY_OPTIMIZE})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  set_property(TARGET ${ARG_NAME} PROPERTY FV_PROJECT_LIBRARY TRUE)
  set_property(TARGET ${ARG_NAME} PROPERTY FV_DEPS ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY FV_ALL_LIBRARIES ${ARG_NAME})

  if(FV_BUILD_TESTS AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      fv_test(NAME ${ARG_NAME}_tests SOURCES ${tests} DEPS ${ARG_NAME} ${ARG_TEST_LIBS}
              SHARDS ${ARG_TEST_SHARDS})
    endif()
  endif()
endfunction()

# Unity batches never cross a folder: the files of one folder are written
# together and know each other's file-local names, and adding a file only
# moves the batches of its own folder. Batches hold up to FV_UNITY_BATCH files.
function(fv_unity_batches target)
  if(NOT FV_UNITY)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY UNITY_BUILD ON)
  set_property(TARGET ${target} PROPERTY UNITY_BUILD_MODE GROUP)
  set(sources ${ARGN})
  list(SORT sources)
  set(folder "")
  set(count 0)
  set(batch 0)
  foreach(source ${sources})
    get_filename_component(dir ${source} DIRECTORY)
    if(NOT dir STREQUAL folder)
      set(folder ${dir})
      set(count 0)
      math(EXPR batch "${batch} + 1")
    elseif(count EQUAL FV_UNITY_BATCH)
      set(count 0)
      math(EXPR batch "${batch} + 1")
    endif()
    math(EXPR count "${count} + 1")
    set_property(SOURCE ${source} PROPERTY UNITY_GROUP ${target}_${batch})
  endforeach()
endfunction()

# Collects the project libraries reachable from the given ones.
function(fv_collect_closure out)
  set(result "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue item)
    if(NOT TARGET ${item})
      continue()
    endif()
    get_property(is_project TARGET ${item} PROPERTY FV_PROJECT_LIBRARY)
    if(NOT is_project)
      continue()
    endif()
    if(item IN_LIST result)
      continue()
    endif()
    list(APPEND result ${item})
    get_property(deps TARGET ${item} PROPERTY FV_DEPS)
    list(APPEND queue ${deps})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links are resolved at the end of the configuration (fv_finalize_links), when
# every library target exists whatever folder defined it.
function(fv_link_closure target)
  set_property(GLOBAL APPEND PROPERTY FV_CLOSURE_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY FV_ROOT_DEPS ${ARGN})
  # An imported target is seen only in the folder that found it, so it is
  # linked here; the project's libraries may be defined in later folders.
  foreach(item ${ARGN})
    if(item MATCHES "::")
      target_link_libraries(${target} PRIVATE ${item})
    endif()
  endforeach()
endfunction()

# The shared twin of a project library (FV_SHARED_LIBS): the library's objects
# once, needing its dependencies' twins, so that they initialise first.
# Whatever links the twin takes the library's include folders, definitions
# and outside libraries, not its objects (an OBJECT library adds its objects
# only to targets that link it directly).
function(fv_shared_twin library)
  if(TARGET ${library}_so)
    return()
  endif()
  add_library(${library}_so SHARED)
  set_property(TARGET ${library} PROPERTY POSITION_INDEPENDENT_CODE ON)
  set_target_properties(${library}_so PROPERTIES OUTPUT_NAME fv_${library}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_link_libraries(${library}_so PRIVATE ${library})
  target_link_libraries(${library}_so INTERFACE ${library})
  get_property(deps TARGET ${library} PROPERTY FV_DEPS)
  foreach(dep ${deps})
    if(TARGET ${dep})
      get_property(is_project TARGET ${dep} PROPERTY FV_PROJECT_LIBRARY)
      if(is_project)
        fv_shared_twin(${dep})
        target_link_libraries(${library}_so PRIVATE ${dep}_so)
      endif()
    endif()
  endforeach()
endfunction()

function(fv_finalize_links)
  get_property(targets GLOBAL PROPERTY FV_CLOSURE_TARGETS)
  foreach(target ${targets})
    get_property(roots TARGET ${target} PROPERTY FV_ROOT_DEPS)
    fv_collect_closure(closure ${roots})
    get_property(static TARGET ${target} PROPERTY FV_STATIC_CLOSURE)
    foreach(root ${roots})
      if(NOT root MATCHES "::" AND NOT root IN_LIST closure)
        target_link_libraries(${target} PRIVATE ${root})
      endif()
    endforeach()
    if(FV_SHARED_LIBS AND NOT static)
      foreach(library ${closure})
        fv_shared_twin(${library})
        target_link_libraries(${target} PRIVATE ${library}_so)
      endforeach()
    elseif(closure)
      target_link_libraries(${target} PRIVATE ${closure})
    endif()
    # The device layer compiles HLSL in its helper program: whatever links
    # the layer needs the helper built.
    if(TARGET fv_shaderc AND NOT target STREQUAL "fv_shaderc" AND
       ("platformgpu" IN_LIST closure OR "platformgpu" IN_LIST roots))
      add_dependencies(${target} fv_shaderc)
    endif()
  endforeach()
endfunction()

# The sanitizer build's one list of leak-checker defaults
# (platform/leakcheck/), in every program.
function(fv_link_leakcheck_defaults target)
  if(FV_SANITIZE)
    target_link_libraries(${target} PRIVATE fv_leakcheck_defaults)
  endif()
endfunction()

# fv_executable(NAME <name> SOURCES ... DEPS ...)
function(fv_executable)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${FV_WARNINGS})
  target_compile_definitions(${ARG_NAME} PRIVATE FV_VERSION="${FV_VERSION}")
  fv_link_closure(${ARG_NAME} ${ARG_DEPS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  fv_link_leakcheck_defaults(${ARG_NAME})
endfunction()

# One precompiled header of standard headers for every library, made with the
# libraries' options (no exceptions, -pthread as in the test programs, the
# libraries' optimisation: GCC refuses a header made at another level).
function(fv_library_pch)
  if(TARGET fv_library_pch)
    return()
  endif()
  add_library(fv_library_pch OBJECT ${FV_EMPTY_SOURCE})
  if(FV_SHARED_LIBS)
    set_property(TARGET fv_library_pch PROPERTY POSITION_INDEPENDENT_CODE ON)
  endif()
  target_compile_options(fv_library_pch PRIVATE ${FV_WARNINGS} -fno-exceptions -pthread
                         ${FV_LIBRARY_OPTIMIZE})
  target_precompile_headers(fv_library_pch PRIVATE
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <map> <memory> <mutex> <set> <string> <string_view> <thread>
    <unordered_map> <utility> <vector>)
endfunction()

# One precompiled header for every test program: GoogleTest and GoogleMock
# cost more to parse than most test files do. It may hold only headers from
# outside the project, so that no change of ours rebuilds it, and every test
# program must compile with the same options as this target for GCC to take it.
function(fv_test_pch)
  if(TARGET fv_test_pch)
    return()
  endif()
  add_library(fv_test_pch OBJECT ${FV_EMPTY_SOURCE})
  target_compile_options(fv_test_pch PRIVATE ${FV_WARNINGS} -pthread)
  target_link_libraries(fv_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_precompile_headers(fv_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <functional> <map> <memory> <mutex> <set> <string>
    <string_view> <thread> <vector>)
endfunction()

# fv_test(NAME <name> SOURCES ... DEPS ... [SHARDS n]): a GoogleTest program.
#
# CTest runs it in shards through GoogleTest's own sharding, not one process
# per test case: starting a sanitized program costs about half a second, far
# more than most of its cases, so per-case processes made the test run cost
# twenty times what the tests themselves do. The number of shards follows the
# number of cases (FV_TEST_CASES_PER_SHARD, at most FV_TEST_MAX_SHARDS) unless
# SHARDS gives it; shards of different programs run side by side.
#
# Death-test suites (named *DeathTest, as GoogleTest asks) get an entry of
# their own: their children are forked from the test process, which must not
# have threads left over from other tests when they do.
#
# A failing case is named in the shard's output. To pick one case in a
# day-to-day loop run the program with --gtest_filter, or configure with
# -DFV_TEST_PER_CASE=ON for one CTest entry per case (ctest -R then works).
function(fv_test)
  cmake_parse_arguments(ARG "" "NAME;SHARDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  fv_unity_batches(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${FV_WARNINGS})
  fv_link_closure(${ARG_NAME} ${ARG_DEPS})
  target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest_main GTest::gmock Threads::Threads)
  fv_link_leakcheck_defaults(${ARG_NAME})
  if(FV_PCH)
    # PortAudio's flags bring -pthread to some test programs; GCC takes the
    # precompiled header only where _REENTRANT is defined as when it was made.
    target_compile_options(${ARG_NAME} PRIVATE -pthread)
    fv_test_pch()
    target_precompile_headers(${ARG_NAME} REUSE_FROM fv_test_pch)
  endif()
  target_compile_definitions(${ARG_NAME} PRIVATE
    FV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    FV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(FV_TEST_PER_CASE)
    gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
    return()
  endif()

  set(cases 0)
  set(death_suites "")
  foreach(source ${ARG_SOURCES})
    file(STRINGS ${source} lines REGEX "^(TYPED_)?TEST(_F|_P)?\\(")
    list(LENGTH lines count)
    math(EXPR cases "${cases} + ${count}")
    foreach(line ${lines})
      if(line MATCHES "^(TYPED_)?TEST(_F|_P)?\\(([A-Za-z0-9_]*DeathTest),")
        list(APPEND death_suites ${CMAKE_MATCH_3})
      endif()
    endforeach()
  endforeach()
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  else()
    math(EXPR shards "(${cases} + ${FV_TEST_CASES_PER_SHARD} - 1) / ${FV_TEST_CASES_PER_SHARD}")
    if(shards LESS 1)
      set(shards 1)
    elseif(shards GREATER FV_TEST_MAX_SHARDS)
      set(shards ${FV_TEST_MAX_SHARDS})
    endif()
  endif()

  # Each entry gets a scratch folder of its own as GoogleTest's TempDir():
  # shards of one program run side by side, and a case that clears and fills
  # a fixed folder name there would otherwise clear another shard's files.
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/test-scratch)
  set(filter "")
  if(death_suites)
    list(REMOVE_DUPLICATES death_suites)
    add_test(NAME ${ARG_NAME}.DeathTests COMMAND ${ARG_NAME} --gtest_brief=1
             --gtest_filter=*DeathTest.*:*DeathTest/*)
    file(MAKE_DIRECTORY ${scratch}/${ARG_NAME}.DeathTests)
    set_tests_properties(${ARG_NAME}.DeathTests PROPERTIES TIMEOUT 600
      ENVIRONMENT "TEST_TMPDIR=${scratch}/${ARG_NAME}.DeathTests/")
    set(filter --gtest_filter=-*DeathTest.*:*DeathTest/*)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(test ${ARG_NAME}.shard${index}of${shards})
    add_test(NAME ${test} COMMAND ${ARG_NAME} --gtest_brief=1 ${filter})
    file(MAKE_DIRECTORY ${scratch}/${test})
    set_tests_properties(${test} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};TEST_TMPDIR=${scratch}/${test}/")
  endforeach()
endfunction()

# fv_benchmark(NAME <name> SOURCES ... DEPS ...): a Google Benchmark program.
function(fv_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;LIBS" ${ARGN})
  if(NOT FV_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${FV_WARNINGS})
  fv_link_closure(${ARG_NAME} ${ARG_DEPS})
  target_link_libraries(${ARG_NAME} PRIVATE benchmark::benchmark ${ARG_LIBS})
  fv_link_leakcheck_defaults(${ARG_NAME})
endfunction()

# fv_run_test(<test name> <program target> <exit code> [ARGS ...] [OUT regex]
#             [ERR regex] [NOT_OUT regex] [QUIET_ERR] [USAGE text USAGE_ON stream]
#             [WORKDIR dir] [TIMEOUT s] [PROPERTIES ...]):
# a run of a program checked for its exit code and what it says
# (cmake/RunProgram.cmake), never for one of the two alone.
function(fv_run_test name program code)
  cmake_parse_arguments(RUN "QUIET_ERR" "OUT;ERR;NOT_OUT;USAGE;USAGE_ON;WORKDIR;TIMEOUT"
                        "ARGS;PROPERTIES" ${ARGN})
  set(definitions "")
  set(count 0)
  foreach(argument IN LISTS RUN_ARGS)
    list(APPEND definitions "-DARG${count}=${argument}")
    math(EXPR count "${count} + 1")
  endforeach()
  foreach(key OUT ERR NOT_OUT USAGE USAGE_ON TIMEOUT)
    if(DEFINED RUN_${key})
      list(APPEND definitions "-D${key}=${RUN_${key}}")
    endif()
  endforeach()
  if(RUN_QUIET_ERR)
    list(APPEND definitions -DQUIET_ERR=1)
  endif()
  if(NOT DEFINED RUN_WORKDIR)
    set(RUN_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT DEFINED RUN_TIMEOUT)
    set(RUN_TIMEOUT 60)
  endif()
  # A target's file is known once every folder is configured, so a test may
  # run a program defined in a later folder.
  if(IS_ABSOLUTE ${program})
    set(path ${program})
  else()
    set(path $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=${path} -DARGC=${count} ${definitions}
                   -DEXIT_CODE=${code} -P ${PROJECT_SOURCE_DIR}/cmake/RunProgram.cmake
           WORKING_DIRECTORY ${RUN_WORKDIR})
  math(EXPR limit "${RUN_TIMEOUT} + 10")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} ${RUN_PROPERTIES})
endfunction()

# fv_tool_convention(<tool target>): the runs every tool passes: --help on
# standard output with exit 0, --version, and an unknown option refused with
# the reason before the usage and exit 2.
function(fv_tool_convention tool)
  set(usage "usage: ${tool} ")
  fv_run_test(${tool}.HelpGoesToStandardOutput ${tool} 0 ARGS --help
              USAGE "${usage}" USAGE_ON stdout QUIET_ERR)
  fv_run_test(${tool}.PrintsItsVersion ${tool} 0 ARGS --version
              OUT "^${tool} [(]Fretvault[)] [0-9]+[.][0-9]+[.][0-9]+\n$" QUIET_ERR)
  fv_run_test(${tool}.RefusesAnUnknownOption ${tool} 2 ARGS --no-such-option
              ERR "^${tool}: [^\n]*--no-such-option[^\n]*\n${usage}" USAGE "${usage}" USAGE_ON stderr)
endfunction()
