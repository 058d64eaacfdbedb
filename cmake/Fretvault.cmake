# Build helpers shared by every library of the project.
#
# Each library is an OBJECT library so that every object file reaches the
# final link: class records, message handler records, message factories and
# the library registry are registered by static initialisers in files that
# nothing references by name, and an archive would drop them.
#
# Objects of an OBJECT library only reach targets that link it directly, so
# executables link the whole closure of their project libraries
# (fv_link_closure) instead of relying on transitive linking.

include_guard(GLOBAL)

set(FV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# fv_library(NAME <name> [DEPS <project libs>...] [LIBS <external libs>...]
#            [INCLUDES <extra public include dirs>...] [EXCLUDE <regexes>...]
#            [TEST_LIBS <extra libs of the tests>...])
# Sources: every .cpp below the current folder except those in tests/ folders.
# Tests: tests/*.cpp become <name>_tests; every tests/<group>/ folder becomes
# <name>_<group>_tests, so that unrelated groups build and fail apart.
function(fv_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;LIBS;INCLUDES;TEST_LIBS;EXCLUDE" ${ARGN})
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
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_INCLUDES})
  target_compile_options(${ARG_NAME} PRIVATE ${FV_WARNINGS} -fno-exceptions)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  set_property(TARGET ${ARG_NAME} PROPERTY FV_PROJECT_LIBRARY TRUE)
  set_property(TARGET ${ARG_NAME} PROPERTY FV_DEPS ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY FV_ALL_LIBRARIES ${ARG_NAME})

  if(FV_BUILD_TESTS AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB top_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(top_tests)
      fv_test(NAME ${ARG_NAME}_tests SOURCES ${top_tests} DEPS ${ARG_NAME} ${ARG_TEST_LIBS})
    endif()
    file(GLOB groups LIST_DIRECTORIES true CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
    foreach(group ${groups})
      if(IS_DIRECTORY ${group})
        get_filename_component(group_name ${group} NAME)
        file(GLOB_RECURSE group_tests CONFIGURE_DEPENDS ${group}/*.cpp)
        if(group_tests)
          fv_test(NAME ${ARG_NAME}_${group_name}_tests SOURCES ${group_tests}
                  DEPS ${ARG_NAME} ${ARG_TEST_LIBS})
        endif()
      endif()
    endforeach()
  endif()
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
  target_link_libraries(${target} PRIVATE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY FV_CLOSURE_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY FV_ROOT_DEPS ${ARGN})
endfunction()

function(fv_finalize_links)
  get_property(targets GLOBAL PROPERTY FV_CLOSURE_TARGETS)
  foreach(target ${targets})
    get_property(roots TARGET ${target} PROPERTY FV_ROOT_DEPS)
    fv_collect_closure(closure ${roots})
    list(REMOVE_ITEM closure ${roots})
    if(closure)
      target_link_libraries(${target} PRIVATE ${closure})
    endif()
  endforeach()
endfunction()

# fv_executable(NAME <name> SOURCES ... DEPS ...)
function(fv_executable)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${FV_WARNINGS})
  fv_link_closure(${ARG_NAME} ${ARG_DEPS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
endfunction()

# fv_test(NAME <name> SOURCES ... DEPS ...): a GoogleTest executable whose
# tests are discovered when CTest runs, one process per test.
function(fv_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${FV_WARNINGS})
  fv_link_closure(${ARG_NAME} ${ARG_DEPS})
  target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${ARG_NAME} PRIVATE
    FV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    FV_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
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
endfunction()
