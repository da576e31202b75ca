# SPDX-License-Identifier: MIT
# The icon. make_icon draws it at build time from the program's own picture: the desktop icons
# in four sizes, installed under share/icons/hicolor, and the window's icon as a header that
# the window back end compiles in, so the program still reads no file.
#
# Include from the top-level CMakeLists.txt after flyswarm_display exists. Defines the target
# flyswarm_icons and the variables flyswarm_icon_dir and flyswarm_window_icon_header.

find_package(PNG REQUIRED)

# A run whose flies crowd around the dung after 2000 frames (well under a second headless);
# the fly-eater is far from it.
set(flyswarm_icon_seed 31)
set(flyswarm_icon_frames 2000)

add_executable(make_icon
  ${PROJECT_SOURCE_DIR}/tools/make_icon.cpp
  ${PROJECT_SOURCE_DIR}/tools/icon_picture.cpp
  ${PROJECT_SOURCE_DIR}/lab/run/run.cpp
  ${PROJECT_SOURCE_DIR}/lab/run/scenario_values.cpp
  ${PROJECT_SOURCE_DIR}/lab/run/walk_stats.cpp
  ${PROJECT_SOURCE_DIR}/lab/run/numbers.cpp
  ${PROJECT_SOURCE_DIR}/lab/out/png_file.cpp)
target_link_libraries(make_icon PRIVATE flyswarm_display PNG::PNG)

set(flyswarm_icon_dir ${CMAKE_BINARY_DIR}/generated/icons)
set(flyswarm_window_icon_header ${CMAKE_BINARY_DIR}/generated/window_icon.hpp)
set(flyswarm_icon_files)
foreach(size 32 64 128 256)
  list(APPEND flyswarm_icon_files ${flyswarm_icon_dir}/flyswarm-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${flyswarm_icon_files} ${flyswarm_window_icon_header}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${flyswarm_icon_dir}
  COMMAND make_icon ${flyswarm_icon_seed} ${flyswarm_icon_frames} ${flyswarm_icon_dir}
          ${flyswarm_window_icon_header}
  DEPENDS make_icon
  COMMENT "Drawing the icon from seed ${flyswarm_icon_seed}, frame ${flyswarm_icon_frames}"
  VERBATIM)
add_custom_target(flyswarm_icons ALL DEPENDS ${flyswarm_icon_files} ${flyswarm_window_icon_header})

if(BUILD_TESTING)
  add_executable(icon_test ${PROJECT_SOURCE_DIR}/tests/icon_test.cpp
                 ${PROJECT_SOURCE_DIR}/tools/icon_picture.cpp)
  target_link_libraries(icon_test PRIVATE flyswarm_platform GTest::gtest_main)
  target_compile_definitions(icon_test PRIVATE MAKE_ICON="$<TARGET_FILE:make_icon>")
  add_dependencies(icon_test make_icon)
  gtest_discover_tests(icon_test DISCOVERY_TIMEOUT 30)
endif()
