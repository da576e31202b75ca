# The end-to-end tests: the real program in a private X server, its window read back by
# screenshots and compared with pictures drawn headless by render_picture.
#
# Included from tests/CMakeLists.txt, where flyswarm_display and flyswarm exist. The test needs
# Xvfb, xdotool, xwd and ImageMagick's convert at run time. When one of them is missing it says
# which, and is skipped (status 77), except under CI, where it fails.

add_executable(render_picture ${CMAKE_CURRENT_LIST_DIR}/render_picture.cpp)
target_link_libraries(render_picture PRIVATE flyswarm_display)
set_target_properties(render_picture PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/e2e)

# The system's python3 (the script needs its standard library only); another one on PATH is
# taken only where there is none.
if(EXISTS /usr/bin/python3)
  set(flyswarm_e2e_python /usr/bin/python3)
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(flyswarm_e2e_python ${Python3_EXECUTABLE})
endif()

add_test(NAME e2e
  COMMAND ${flyswarm_e2e_python} ${CMAKE_CURRENT_LIST_DIR}/e2e_test.py
          --binary $<TARGET_FILE:flyswarm>
          --render $<TARGET_FILE:render_picture>)
# Each case starts its own X server on a free display, so the test may run beside any other.
set_tests_properties(e2e PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

# Under the sanitizers: SDL's video start-up opens a D-Bus connection whose buffers libdbus
# never frees, and the leak check would turn every clean exit into a failure. Only that
# library's leaks are let through; ours are still reported.
if(FLYSWARM_SANITIZE)
  set_tests_properties(e2e PROPERTIES ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()
