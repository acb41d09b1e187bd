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

# kv_test(NAME SOURCES... LIBS ...): one GoogleTest program registered with CTest.
function(kv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tools/lsan_suppressions.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KV_BUILD_LIB_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
    KV_BUILD_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
