# tw_add_test(<name> LABEL <subsystem> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# One GoogleTest program; its cases are registered with ctest one by one and
# carry the subsystem's label, so `ctest -L compiler` runs one subsystem.
include(GoogleTest)

function(tw_add_test name)
  if(NOT TW_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${T_ENV}" TIMEOUT 300)
endfunction()
