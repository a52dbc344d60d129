# Helpers that keep the per-folder CMakeLists short.
#
# brenmoor_share_pch(TARGET)
#   Compiles TARGET with platform_foundation's precompiled header (the value
#   type and the common standard headers), built once for the whole tree:
#   every target is compiled with the same flags, so one header serves all.
set(BRENMOOR_PCH_HEADERS <nlohmann/json.hpp> <string> <vector> <functional> <memory>)
function(brenmoor_share_pch name)
  if(TARGET platform_foundation AND NOT name STREQUAL "platform_foundation")
    target_precompile_headers(${name} REUSE_FROM platform_foundation)
  endif()
endfunction()

# brenmoor_unity_sources(TARGET SOURCES src...)
#   Compiles the sources in unity batches (files that include several
#   sources each): most of a source's compile time is the shared header and
#   the templates every file instantiates again, so a batch pays it once.
#   scripts/unity-batches groups them so that no two files of a batch share
#   a file-local name (anonymous namespace, static), as they would clash.
#   The batches are written once every folder is read, so a folder can still
#   keep a file on its own: a file with its own compile definitions or
#   include folders, or with SKIP_UNITY_BUILD_INCLUSION or
#   SKIP_PRECOMPILE_HEADERS set. Files with compile options of their own
#   are batched with those that have the same options, and the batch gets
#   them. The batches name their sources from the
#   repository root (CMake's own unity build uses absolute paths, which would
#   make each checkout's compiler cache entries its own).
find_program(BRENMOOR_PYTHON python3 REQUIRED)
set(BRENMOOR_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch (1 compiles every file on its own)")
function(brenmoor_unity_sources name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set_property(TARGET ${name} APPEND PROPERTY BRENMOOR_UNITY_PENDING ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY BRENMOOR_UNITY_TARGETS ${name})
  get_property(deferred GLOBAL PROPERTY BRENMOOR_UNITY_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY BRENMOOR_UNITY_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brenmoor_write_unity_batches)
  endif()
endfunction()

# Called once, at the end of the top folder: one run of the grouping for all
# targets (starting Python per folder would cost more than the grouping).
function(brenmoor_write_unity_batches)
  get_property(targets GLOBAL PROPERTY BRENMOOR_UNITY_TARGETS)
  list(REMOVE_DUPLICATES targets)
  set(request "")
  foreach(name ${targets})
    get_property(sources TARGET ${name} PROPERTY BRENMOOR_UNITY_PENDING)
    get_property(folder TARGET ${name} PROPERTY SOURCE_DIR)
    set(folder_${name} ${folder})
    set(alone_${name} "")
    set(batched "")
    # Files with compile options of their own are batched with the files
    # that have the same ones (the batch gets them), apart from the rest:
    # the option sets of a target are numbered, and asked for as
    # "<target>:<number>".
    set(option_sets_${name} 0)
    foreach(source ${sources})
      set(own_settings "")
      foreach(property COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                       SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS)
        get_source_file_property(value ${source} DIRECTORY ${folder} ${property})
        if(value)
          set(own_settings ON)
        endif()
      endforeach()
      get_source_file_property(options ${source} DIRECTORY ${folder} COMPILE_OPTIONS)
      if(own_settings OR BRENMOOR_UNITY_BATCH_SIZE LESS 2)
        list(APPEND alone_${name} ${source})
      elseif(options)
        set(set_number "")
        foreach(number RANGE ${option_sets_${name}})
          if(number GREATER 0 AND "${options_${name}_${number}}" STREQUAL "${options}")
            set(set_number ${number})
          endif()
        endforeach()
        if(NOT set_number)
          math(EXPR option_sets_${name} "${option_sets_${name}} + 1")
          set(set_number ${option_sets_${name}})
          set(options_${name}_${set_number} "${options}")
        endif()
        list(APPEND batched_${name}_${set_number} ${source})
      else()
        list(APPEND batched ${source})
      endif()
    endforeach()
    string(REPLACE ";" "|" line "${name};${batched}")
    string(APPEND request "${line}\n")
    # The grouping reads the sources: configure again when one changes.
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${batched})
    foreach(number RANGE ${option_sets_${name}})
      if(number GREATER 0)
        string(REPLACE ";" "|" line "${name}:${number};${batched_${name}_${number}}")
        string(APPEND request "${line}\n")
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     ${batched_${name}_${number}})
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/unity-request.txt "${request}")
  execute_process(
    COMMAND ${BRENMOOR_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/unity-batches
            ${BRENMOOR_UNITY_BATCH_SIZE} ${CMAKE_BINARY_DIR}/unity-request.txt
    OUTPUT_VARIABLE groups COMMAND_ERROR_IS_FATAL ANY)
  # One line a batch: the target, then its files.
  string(REPLACE "\n" ";" groups "${groups}")
  foreach(group ${groups})
    string(REPLACE "|" ";" group "${group}")
    list(POP_FRONT group name)
    set(options "")
    if(name MATCHES "^(.*):([0-9]+)$")
      set(name ${CMAKE_MATCH_1})
      set(options "${options_${name}_${CMAKE_MATCH_2}}")
    endif()
    list(LENGTH group length)
    if(length EQUAL 1)
      list(APPEND alone_${name} ${group})
      continue()
    endif()
    if(NOT DEFINED index_${name})
      set(index_${name} 0)
    endif()
    set(content "")
    foreach(source ${group})
      file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${source})
      string(APPEND content "#include \"${path}\"\n")
    endforeach()
    get_property(binary_folder TARGET ${name} PROPERTY BINARY_DIR)
    set(batch ${binary_folder}/${name}_unity_${index_${name}}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
    # GCC takes only the main file for the one a class belongs to, and in a
    # batch that is no source at all: a source's own class holding a member
    # of a file-local type would be reported as if a header declared it.
    set_source_files_properties(${batch} DIRECTORY ${folder_${name}} PROPERTIES
      COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>;${options}")
    target_sources(${name} PRIVATE ${batch})
    math(EXPR index_${name} "${index_${name}} + 1")
  endforeach()
  foreach(name ${targets})
    if(alone_${name})
      target_sources(${name} PRIVATE ${alone_${name}})
    endif()
  endforeach()
endfunction()

# brenmoor_library(NAME DEPS dep...)
#   One static library per source folder, made of every .cpp in that folder,
#   compiled in unity batches (brenmoor_unity_sources).
#   The include root is the repository root, so code includes headers by
#   their path: #include "platform/foundation/Value.h".
function(brenmoor_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC)
    brenmoor_unity_sources(${name} SOURCES ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    brenmoor_share_pch(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brenmoor_program(NAME SOURCES src... LIBS lib...)
#   A program of the tree's own (the simulator, the peer apps, the render
#   tools), compiled like a library: in unity batches, with the shared
#   precompiled header.
function(brenmoor_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name})
  set(sources "")
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  brenmoor_unity_sources(${name} SOURCES ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  brenmoor_share_pch(${name})
endfunction()

# brenmoor_test_optimization(TARGET)
#   Compiles TARGET without optimisation (-O0, also under the sanitizers'
#   -O1): test code runs briefly and costs far more to compile than to run
#   (a third more at -O1), so the test programs and their support are not
#   optimised. The code they test keeps its optimisation in its libraries,
#   and so do the benchmarks. Every target that reuses
#   brenmoor_test_support's precompiled header needs the same flags.
function(brenmoor_test_optimization name)
  target_compile_options(${name} PRIVATE -O0)
endfunction()

# LeakSanitizer settings for every test and fuzz program (and the programs
# they start): the suppressions of tests/support/lsan.supp, and no list of
# the suppressions used at exit, which would add lines to what the program
# writes on stderr.
set(BRENMOOR_LSAN_OPTIONS "suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")

# brenmoor_tests(LIBS lib... [LABELS label...] [OWN_ENTRIES stem/name=filter...])
#   One test program per folder, test_<folder>, made of every *_test.cpp in
#   the calling folder and linked with GoogleTest and the given libraries.
#   Each file is still its own CTest test, <folder>/<file>, run in its own
#   process: the program runs only the tests written in the file named by
#   --test-file (tests/support/TestMain.cpp). A program per folder rather than
#   per file: every test program links most of the tree, and two hundred
#   such links cost more disk and build time than all the compiles of the
#   tests together. The files compile in unity batches like a library's
#   (GoogleTest's and the standard library's templates are most of a test
#   file's compile time; a batch instantiates them once), with the
#   precompiled header of brenmoor_test_support (tests/CMakeLists.txt).
#   OWN_ENTRIES gives tests of a file a CTest test of their own,
#   <folder>/<stem>/<name>, running the tests the GoogleTest filter selects;
#   the file's test runs the rest. A file whose tests take long on a loaded
#   machine (a sweep of every point where a page's making may stop) is so
#   spread over processes that CTest runs side by side, each within its
#   time-out, and each of them starts in a fresh process.
function(brenmoor_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;OWN_ENTRIES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  set(target test_${prefix})
  add_executable(${target})
  brenmoor_unity_sources(${target} SOURCES ${tests})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} brenmoor_test_main brenmoor_test_support GTest::gtest GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM brenmoor_test_support)
  brenmoor_test_optimization(${target})
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    get_filename_component(file ${test} NAME)
    # The file's own entries, and what its test leaves to them (TestMain
    # takes a filter of exclusions only as the file's tests less those).
    set(entries "")
    set(excluded "")
    foreach(entry ${ARG_OWN_ENTRIES})
      if(NOT entry MATCHES "^([^/=]+)/([^=]+)=(.+)$")
        message(FATAL_ERROR "brenmoor_tests: OWN_ENTRIES ${entry} is not stem/name=filter")
      endif()
      if(CMAKE_MATCH_1 STREQUAL stem)
        set(name ${rel}/${stem}/${CMAKE_MATCH_2})
        add_test(NAME ${name} COMMAND ${target} --gtest_filter=${CMAKE_MATCH_3})
        list(APPEND entries ${name})
        string(APPEND excluded ":${CMAKE_MATCH_3}")
      endif()
    endforeach()
    if(excluded)
      string(SUBSTRING "${excluded}" 1 -1 excluded)
      add_test(NAME ${rel}/${stem} COMMAND ${target} --test-file=${file} --gtest_filter=-${excluded})
    else()
      add_test(NAME ${rel}/${stem} COMMAND ${target} --test-file=${file})
    endif()
    set_tests_properties(${rel}/${stem} ${entries} PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "BRENMOOR_RESOURCES=${CMAKE_SOURCE_DIR}/resources;BRENMOOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=${BRENMOOR_LSAN_OPTIONS}")
    if(ARG_LABELS)
      set_tests_properties(${rel}/${stem} ${entries} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
endfunction()

# brenmoor_bench(NAME SOURCES src... LIBS lib...)
function(brenmoor_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  brenmoor_share_pch(${name})
endfunction()
