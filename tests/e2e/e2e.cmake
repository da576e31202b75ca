# SPDX-License-Identifier: MIT
# The end-to-end tests: the real program in a private X server, its window read back by
# screenshots and compared with pictures drawn headless by render_picture, by the window back
# end's own framebuffer (window_probe), and with the console font read on its own.
#
# Included from tests/CMakeLists.txt, where flyswarm_display and flyswarm exist. The tests need
# Xvfb, xdotool, xwd, ImageMagick's convert, openbox and weston at run time. When one of the X
# tools is missing each says which, and is skipped (status 77), except under CI, where it fails.

add_executable(render_picture ${CMAKE_CURRENT_LIST_DIR}/render_picture.cpp)
target_link_libraries(render_picture PRIVATE flyswarm_display)
add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
target_link_libraries(window_probe PRIVATE flyswarm_display flyswarm_window)
# Preloaded into the program to note the time of each present.
add_library(present_counter SHARED ${CMAKE_CURRENT_LIST_DIR}/present_counter.cpp)
target_link_libraries(present_counter PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(render_picture window_probe PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/e2e)
set_target_properties(present_counter PROPERTIES LIBRARY_OUTPUT_DIRECTORY
  ${CMAKE_CURRENT_BINARY_DIR}/e2e)

# The system's python3 (the script needs its standard library only); another one on PATH is
# taken only where there is none.
if(EXISTS /usr/bin/python3)
  set(flyswarm_e2e_python /usr/bin/python3)
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(flyswarm_e2e_python ${Python3_EXECUTABLE})
endif()

# One CTest test per case, so that they run side by side: each starts its own X server on a
# free display. The names (e2e.NAME for the program, lab_e2e.NAME for the lab) come from the
# cases' tables, the *_cases.py files of this folder, through the one runner.
set(flyswarm_e2e_runner ${CMAKE_CURRENT_LIST_DIR}/run.py)
file(GLOB flyswarm_e2e_tables CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_cases.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${flyswarm_e2e_tables})
execute_process(
  COMMAND ${flyswarm_e2e_python} -B ${flyswarm_e2e_runner} --list
  OUTPUT_VARIABLE flyswarm_e2e_cases OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE flyswarm_e2e_listed)
if(NOT flyswarm_e2e_listed EQUAL 0 OR flyswarm_e2e_cases STREQUAL "")
  message(FATAL_ERROR "tests/e2e/run.py --list failed: ${flyswarm_e2e_listed}")
endif()
string(REPLACE "\n" ";" flyswarm_e2e_cases "${flyswarm_e2e_cases}")

foreach(case IN LISTS flyswarm_e2e_cases)
  add_test(NAME ${case}
    COMMAND ${flyswarm_e2e_python} -B ${flyswarm_e2e_runner}
            --binary $<TARGET_FILE:flyswarm> --lab $<TARGET_FILE:flyswarm-lab>
            --render $<TARGET_FILE:render_picture> -k ${case})
  set_tests_properties(${case} PROPERTIES TIMEOUT 120 LABELS e2e SKIP_RETURN_CODE 77)
  # Under the sanitizers: SDL's video start-up opens a D-Bus connection whose buffers libdbus
  # never frees, and the leak check would turn every clean exit into a failure. Only that
  # library's leaks are let through; ours are still reported.
  if(FLYSWARM_SANITIZE)
    set_tests_properties(${case} PROPERTIES ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  # On Wayland, SDL's window decorations (libdecor, with its plug-in unloaded at exit) and Mesa
  # leak what they allocate; their stacks end inside those libraries, too short to tell from
  # ours, and the full unwinding makes the start-up too slow. The sanitizers still check the
  # run; the leak check stays with the X11 cases.
  if(FLYSWARM_SANITIZE AND case MATCHES "wayland")
    set_tests_properties(${case} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
endforeach()
