# SPDX-License-Identifier: MIT
# The libFuzzer harnesses of tests/fuzz, run in the suite for a fixed number of inputs each. They
# need clang with libFuzzer, so they are built in a build of their own (build/fuzz) configured
# with clang; without clang the tests are skipped. The sanitizer build leaves them to the
# Release build: the harnesses carry AddressSanitizer and UndefinedBehaviorSanitizer themselves.
# Each harness and its inputs: a few seconds each on an idle core, on top of the corpus.
set(fuzz_harnesses resume parsers command_line)
set(fuzz_runs_resume 200000)
set(fuzz_runs_parsers 200000)
set(fuzz_runs_command_line 5000) # a whole command line is parsed anew for each input

find_program(FLYSWARM_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
set(fuzz_ready FALSE)
if(FLYSWARM_CLANGXX AND NOT FLYSWARM_SANITIZE)
  set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${FLYSWARM_CLANGXX} -fsanitize=fuzzer,address,undefined probe.cpp
                          -o probe
                  WORKING_DIRECTORY ${probe_dir} RESULT_VARIABLE probe_status
                  OUTPUT_QUIET ERROR_QUIET)
  if(probe_status EQUAL 0)
    set(fuzz_ready TRUE)
  endif()
endif()

if(fuzz_ready)
  include(ExternalProject)
  set(fuzz_targets)
  foreach(harness ${fuzz_harnesses})
    list(APPEND fuzz_targets fuzz_${harness})
  endforeach()
  if(CMAKE_GENERATOR MATCHES "Make")
    set(fuzz_build $(MAKE) ${fuzz_targets}) # shares the parent's job slots
  else()
    set(fuzz_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${fuzz_targets})
  endif()
  # Warnings are GCC's to judge, in the main build; clang's own extra ones do not stop this one.
  ExternalProject_Add(lab_fuzzers
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${FLYSWARM_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DFLYSWARM_FUZZ=ON -DBUILD_TESTING=OFF -DFLYSWARM_BENCH=OFF
               -DFLYSWARM_WERROR=OFF -DFLYSWARM_FONT=${FLYSWARM_FONT}
    BUILD_COMMAND ${fuzz_build}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  foreach(harness ${fuzz_harnesses})
    add_test(NAME fuzz.${harness}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzzer.sh
              ${CMAKE_BINARY_DIR}/fuzz/fuzz_${harness} ${fuzz_runs_${harness}}
              ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${harness})
    set_tests_properties(fuzz.${harness} PROPERTIES TIMEOUT 300 LABELS fuzz)
  endforeach()
else()
  foreach(harness ${fuzz_harnesses})
    add_test(NAME fuzz.${harness}
      COMMAND sh -c "echo 'clang with libFuzzer not found: fuzz.${harness} skipped'; exit 77")
    set_tests_properties(fuzz.${harness} PROPERTIES SKIP_RETURN_CODE 77 LABELS fuzz)
  endforeach()
endif()
