# Helpers shared by the engine, the module and the tests.

# kv_engine_family(NAME [DEPS lib...]): the static library vx_NAME from the
# sources of engine/NAME; libvxshared.so is the union of every family.
function(kv_engine_family name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vx_${name}_obj OBJECT ${srcs})
  target_include_directories(vx_${name}_obj PUBLIC ${PROJECT_SOURCE_DIR}/engine/include
                                            PRIVATE ${PROJECT_SOURCE_DIR}/engine)
  add_library(vx_${name} STATIC $<TARGET_OBJECTS:vx_${name}_obj>)
  target_include_directories(vx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine/include)
  target_link_libraries(vx_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY KV_ENGINE_FAMILIES vx_${name})
  set_property(GLOBAL APPEND PROPERTY KV_ENGINE_OBJECTS $<TARGET_OBJECTS:vx_${name}_obj>)
endfunction()

# kv_test(NAME SOURCES... LIBS ... [LABELS ...]): one GoogleTest program registered
# with CTest, its tests carrying the labels.
function(kv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tools/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KV_BUILD_LIB_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
    KV_BUILD_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The labels lead: the environment's value is a list of its own.
  if(ARG_LABELS)
    set(labels LABELS ${ARG_LABELS})
  else()
    set(labels)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES ${labels} ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# kv_fuzz(NAME SOURCES... LIBS... [SEEDS glob...] [MAX_LEN n] [RUNS n]): a fuzz target
# over one reader. Its seeds are the files the globs (under the checkout) find
# plus seeds/NAME beside it; regressions/NAME holds inputs that once failed.
# In the fuzz build it is a libFuzzer program listed in fuzz/targets/NAME for
# tools/fuzz-check (which fuzzes it for RUNS inputs, 50000 unless told) and
# tools/fuzz-long; in the others a CTest test that runs
# it once on every seed and regression input.
function(kv_fuzz name)
  cmake_parse_arguments(ARG "" "MAX_LEN;RUNS" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 65536)
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 50000)
  endif()
  set(inputs)
  foreach(g ${ARG_SEEDS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${g})
    list(APPEND inputs ${found})
  endforeach()
  list(SORT inputs)
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${name}/*)
  file(GLOB_RECURSE regressions CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name}/*)
  list(APPEND inputs ${own})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(KV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz ${name})
    set(m "bin=$<TARGET_FILE:${name}>\nmax_len=${ARG_MAX_LEN}\nruns=${ARG_RUNS}\n")
    string(APPEND m "regressions=${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name}\n")
    foreach(f ${inputs})
      string(APPEND m "seed=${f}\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets/${name} CONTENT "${m}")
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay.cpp)
    add_test(NAME fuzz_replay.${name} COMMAND ${name} ${inputs} ${regressions})
    set_tests_properties(fuzz_replay.${name} PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
endfunction()
