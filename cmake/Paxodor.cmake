# Helpers shared by every folder's CMakeLists.txt.

# paxodor_add_test(NAME n LABEL l [l2 ...] SOURCES ... [LIBS ...])
# A GoogleTest program; its cases are discovered when CTest runs and carry every LABEL.
# The test runs in its source folder's binary folder with PAXODOR_SOURCE_DIR and
# PAXODOR_BINARY_DIR defined, so fixtures can be found beside the sources.
function(paxodor_add_test)
  cmake_parse_arguments(T "" "NAME" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    PAXODOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PAXODOR_BINARY_DIR="${PROJECT_BINARY_DIR}"
    PAXODOR_TEST_SRC_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${T_NAME}_TESTS
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # gtest_discover_tests drops every label of a list but the first, so the labels are
  # set by a script CTest runs after the discovery script.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  file(WRITE ${label_script}
    "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABEL}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# paxodor_add_fuzzer(NAME n SOURCES ... [LIBS ...])
# With PAXODOR_FUZZ a libFuzzer program. Otherwise the same entry point is linked with
# a replay driver and a CTest test (label "fuzz") runs it over fuzz/corpus/<n>/ and
# fuzz/crashes/<n>/, so every seed and every crash found stays a regression test.
function(paxodor_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(PAXODOR_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    add_test(NAME fuzz_replay_${F_NAME}
      COMMAND ${F_NAME} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${F_NAME} ${PROJECT_SOURCE_DIR}/fuzz/crashes/${F_NAME})
    set_tests_properties(fuzz_replay_${F_NAME} PROPERTIES LABELS fuzz)
  endif()
endfunction()

# paxodor_add_benchmark(NAME n SOURCES ... [LIBS ...]): a Google Benchmark program,
# built but never run by the tests.
function(paxodor_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt: each is one driver
# or benchmark set, which returns early when the libraries it needs are not part of this
# build (see PAXODOR_ONLY).
function(paxodor_add_subfolders)
  file(GLOB subfolders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(sub IN LISTS subfolders)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()
