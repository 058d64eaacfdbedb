# How the project compiles: compiler cache, the sanitizer test build, unity
# batches and the linker. docs/build.md ("How the build is arranged")
# gives the measurements behind each choice.

include_guard(GLOBAL)

option(FV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(FV_TSAN "Build with ThreadSanitizer instead (not combinable with FV_SANITIZE)" OFF)
option(FV_WERROR "Treat warnings in our own sources as errors" ${FV_SANITIZE})
option(FV_UNITY "Compile each target in batches of sources (CMake unity build)" ON)
set(FV_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
option(FV_TEST_PER_CASE "One CTest entry per test case instead of a few shards per test program" OFF)
set(FV_TEST_CASES_PER_SHARD 100 CACHE STRING "Test cases per CTest shard of a test program")
set(FV_TEST_MAX_SHARDS 8 CACHE STRING "Most CTest shards of one test program")
option(FV_PCH "Precompile common headers once for all libraries and once for all test programs" ${FV_SANITIZE})

option(FV_SHARED_LIBS "Link programs against one shared library per project library" ${FV_SANITIZE})

if(FV_SANITIZE AND FV_TSAN)
  message(FATAL_ERROR "FV_SANITIZE and FV_TSAN cannot be combined")
endif()

# ccache cannot reuse results of compilations that include a precompiled
# header unless it may ignore the header's time stamps and __DATE__ defines.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()


if(FV_SANITIZE OR FV_TSAN)
  # The test build only checks behaviour: no optimiser (but for the
  # sanitized build's libraries, below), and line tables are enough for the
  # sanitizers' stack traces. Release builds keep their flags.
  add_compile_options(-O0 -g1 -fno-omit-frame-pointer)
  find_program(FV_LLD ld.lld)
  if(FV_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
  # Every program links the whole closure of its libraries, so the test
  # build's programs are large and numerous: without position independence
  # they carry no relocation table (a third of each under the sanitizers) and
  # compressed line tables, which the sanitizers' symbolizer reads as well.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>
                   -Wl,--compress-debug-sections=zlib)
endif()
if(FV_SHARED_LIBS)
  # Each library's objects once on disk instead of once in every program of
  # the test build (fv_shared_twin). A library is needed for what its static
  # initialisers register even where no program names one of its symbols.
  add_link_options(-Wl,--no-as-needed)
endif()
if(FV_SANITIZE)
  # The project's libraries (and their precompiled header) are optimised a
  # little: the test run spends most of its time in library code, and -O1
  # about halves it, for some 15 % more build. Test programs, tools and
  # benchmarks stay at -O0, where compiling costs least and runs little.
  # fv_library and fv_library_pch add these after the -O0 above.
  set(FV_LIBRARY_OPTIMIZE -O1)
  # g++'s undefined group leaves out a float converted to an integer type
  # that cannot hold it; numbers from files reach such conversions, so the
  # check is asked for by name.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  add_compile_definitions(FV_SANITIZE=1)
elseif(FV_TSAN)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
