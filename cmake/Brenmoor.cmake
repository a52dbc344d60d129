# Helpers that keep the per-folder CMakeLists short.
#
# brenmoor_library(NAME DEPS dep...)
#   One static library per source folder, made of every .cpp in that folder.
#   The include root is the repository root, so code includes headers by
#   their path: #include "platform/foundation/Value.h".
function(brenmoor_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# LeakSanitizer settings for every test and fuzz program (and the programs
# they start): the suppressions of tests/support/lsan.supp, and no list of
# the suppressions used at exit, which would add lines to what the program
# writes on stderr.
set(BRENMOOR_LSAN_OPTIONS "suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")

# brenmoor_tests(LIBS lib... [LABELS label...])
#   One test program per *_test.cpp in the calling folder, each linked with
#   GoogleTest and the given libraries, registered with CTest under its file
#   name. A program per file keeps a broken file from hiding the others.
function(brenmoor_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    set(target test_${prefix}_${stem})
    add_executable(${target} ${test})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} brenmoor_test_support GTest::gtest GTest::gmock)
    add_test(NAME ${rel}/${stem} COMMAND ${target})
    set_tests_properties(${rel}/${stem} PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "BRENMOOR_RESOURCES=${CMAKE_SOURCE_DIR}/resources;BRENMOOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=${BRENMOOR_LSAN_OPTIONS}")
    if(ARG_LABELS)
      set_tests_properties(${rel}/${stem} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
endfunction()

# brenmoor_bench(NAME SOURCES src... LIBS lib...)
function(brenmoor_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
