# SPDX-License-Identifier: MIT
# The libFuzzer harnesses, in a build configured with clang and -DFLYSWARM_FUZZ=ON (tests/
# CMakeLists.txt makes one beside the main build). The lab's code is instrumented for coverage
# and built with AddressSanitizer and UndefinedBehaviorSanitizer; the harnesses link libFuzzer.
set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
               -fno-omit-frame-pointer)
target_compile_options(flyswarm_lab PRIVATE ${fuzz_flags})
foreach(harness resume parsers command_line)
  add_executable(fuzz_${harness} ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_${harness}.cpp)
  target_compile_options(fuzz_${harness} PRIVATE ${fuzz_flags})
  target_link_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${harness} PRIVATE flyswarm_lab)
endforeach()
