# tw_add_fuzz(<name> LABEL <subsystem> SOURCES <files...> LIBS <targets...>
#             SEEDS <dirs...> [ENV <VAR=value...>])
# One fuzz target: a LLVMFuzzerTestOneInput over one reader of outside input.
#  - In a clang tree configured with -DTW_FRONTEND_FUZZ=ON it is a libFuzzer
#    program; its ctest runs the seeds, the kept regressions and TW_FUZZ_RUNS
#    new inputs.
#  - In any other tree with tests (the sanitizer test tree of CI) it is linked
#    with a replay driver that runs every seed and regression input, cut-off
#    copies of each and a fixed set of seeded mutations of each, so CI runs
#    every reader over its corpus and new inputs without clang.
# Inputs that once failed are kept in <dir>/fuzz/regressions/<name>/.
# Programs land in build/<tree>/fuzz/; `cmake --build . --target fuzz_targets`
# builds them all, `ctest -L fuzz` runs them.
set(TW_FUZZ_RUNS 4000 CACHE STRING "New inputs each libFuzzer target tries in its ctest run")
set(TW_FUZZ_MUTATIONS 32 CACHE STRING "Mutations of each corpus file the replay driver tries")

if(NOT TARGET fuzz_targets)
  add_custom_target(fuzz_targets)
endif()

function(tw_add_fuzz name)
  if(NOT (TW_BUILD_TESTS OR TW_FRONTEND_FUZZ))
    return()
  endif()
  cmake_parse_arguments(F "" "LABEL" "SOURCES;LIBS;SEEDS;ENV" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_targets ${name})
  if(TW_FRONTEND_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(mode libfuzzer)
  else()
    # The replay driver is compiled once; each target brings the entry it calls.
    if(NOT TARGET tw_fuzz_replay)
      add_library(tw_fuzz_replay STATIC ${PROJECT_SOURCE_DIR}/cmake/FuzzReplay.cpp)
    endif()
    target_link_libraries(${name} PRIVATE tw_fuzz_replay)
    set(mode replay)
  endif()
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${name})
  foreach(s ${F_SEEDS})
    if(IS_ABSOLUTE ${s})
      list(APPEND dirs ${s})
    else()
      list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endif()
  endforeach()
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-fuzz ${mode} $<TARGET_FILE:${name}>
            ${CMAKE_BINARY_DIR}/fuzz/${name}.work ${TW_FUZZ_RUNS} ${dirs})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz;${F_LABEL}" TIMEOUT 900
    ENVIRONMENT "TW_FUZZ_MUTATIONS=${TW_FUZZ_MUTATIONS};${F_ENV}")
endfunction()

# Targets that read the JDK stub library wait for it (tools/stubgen is added
# after the compiler's directories: call this deferred to the top level).
function(tw_fuzz_needs_stubs name)
  if(TARGET jdkstubs)
    add_dependencies(${name} jdkstubs)
  endif()
endfunction()
