# tw_add_test(<name> LABEL <subsystem> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# One GoogleTest program; its cases are registered with ctest one by one and
# carry the subsystem's label, so `ctest -L compiler` runs one subsystem.
include(GoogleTest)

# The sanitizer build keeps every check in the code under test; in the test
# programs' own files the null, alignment and dynamic-type checks on each member
# access nearly double the compile time of the test bodies, and those bodies
# only drive the libraries, which keep all their checks.
# Every test program is also compiled as position-independent code, as Qt asks
# of the programs that link it, so that all of them can share one header.
function(tw_test_compile_options target)
  # With the header precompiled, gcc 12 also warns of members left out of
  # designated initializers, which the tests use on purpose, and of the
  # dangling else inside the framework's own assertion macros.
  target_compile_options(${target} PRIVATE -fPIC -Wno-missing-field-initializers -Wno-dangling-else)
  if(TW_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr,alignment,null)
  endif()
endfunction()

# Every test program reuses one precompiled header of the test framework and the
# standard headers most tests include: parsing gtest alone costs more than a
# second per file under the sanitizers, and there are hundreds of test files.
function(tw_test_pch_target)
  if(TARGET tw_test_pch)
    return()
  endif()
  set(main ${CMAKE_BINARY_DIR}/tw_test_pch_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(tw_test_pch EXCLUDE_FROM_ALL ${main})
  target_link_libraries(tw_test_pch PRIVATE GTest::gtest)
  tw_test_compile_options(tw_test_pch)
  target_precompile_headers(tw_test_pch PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<algorithm$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<atomic$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<chrono$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<cstring$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<filesystem$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<fstream$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<functional$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<map$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<mutex$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<set$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<sstream$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<string$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<thread$<ANGLE-R>>"
    "$<$<COMPILE_LANGUAGE:CXX>:<vector$<ANGLE-R>>")
endfunction()

function(tw_add_test name)
  if(NOT TW_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL;PROCESSORS" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  add_executable(${name} ${T_SOURCES})
  tw_test_compile_options(${name})
  if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    tw_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM tw_test_pch)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The environment reaches the program through env(1): ctest's ENVIRONMENT
  # property keeps only the first entry of a list when set through discovery.
  if(T_ENV)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${T_ENV}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABEL}" TIMEOUT 300 PROCESSORS ${T_PROCESSORS})
endfunction()
