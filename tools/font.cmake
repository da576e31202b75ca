# SPDX-License-Identifier: MIT
# The text font. psf_to_cp866 turns the console font into a C++ table of the 256 glyphs of code page
# 866 at build time, so the program carries its glyphs and reads no font file at run time.
#
# Include after include(CTest) and find_package(GTest). FLYSWARM_ROOT is the directory that holds
# tools/, platform/ and tests/; it defaults to the project's source directory.

if(NOT DEFINED FLYSWARM_ROOT)
  set(FLYSWARM_ROOT ${PROJECT_SOURCE_DIR})
endif()


set(FLYSWARM_FONT /usr/share/consolefonts/FullCyrSlav-VGA8.psf.gz
    CACHE FILEPATH "PSF1 console font, 8 pixels high with a Unicode table, the glyphs are taken from")

# Without it the build would stop much later, at a rule that only names the missing file.
if(NOT EXISTS ${FLYSWARM_FONT})
  message(FATAL_ERROR "The console font ${FLYSWARM_FONT} is missing. It comes with Debian's "
                      "package console-setup-linux (apt-get install console-setup-linux); or set "
                      "FLYSWARM_FONT to another 8-pixel-high PSF1 font with a Unicode table.")
endif()

if(CMAKE_CROSSCOMPILING)
  # The generator runs on the build machine: built there, by its own compiler (tools/host).
  include(ExternalProject)
  ExternalProject_Add(psf_to_cp866_host
    SOURCE_DIR ${FLYSWARM_ROOT}/tools/host
    BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=c++ -DFLYSWARM_ROOT=${FLYSWARM_ROOT}
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/host-tools/psf_to_cp866
    BUILD_ALWAYS ON)
  set(psf_to_cp866_command ${CMAKE_BINARY_DIR}/host-tools/psf_to_cp866)
  set(psf_to_cp866_target psf_to_cp866_host)
else()
  find_package(ZLIB REQUIRED)
  add_executable(psf_to_cp866 ${FLYSWARM_ROOT}/tools/psf_to_cp866.cpp)
  target_link_libraries(psf_to_cp866 PRIVATE ZLIB::ZLIB)
  set(psf_to_cp866_command psf_to_cp866)
  set(psf_to_cp866_target psf_to_cp866)
endif()

set(flyswarm_font_cpp ${CMAKE_BINARY_DIR}/generated/font8x8.cpp)
add_custom_command(
  OUTPUT ${flyswarm_font_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${psf_to_cp866_command} ${FLYSWARM_FONT} ${flyswarm_font_cpp}
  DEPENDS ${psf_to_cp866_target} ${FLYSWARM_FONT}
  COMMENT "Generating the code page 866 glyph table from ${FLYSWARM_FONT}"
  VERBATIM)

add_library(flyswarm_font STATIC ${flyswarm_font_cpp} ${FLYSWARM_ROOT}/platform/font8x8.hpp)
target_include_directories(flyswarm_font PUBLIC ${FLYSWARM_ROOT})

if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  include(GoogleTest)
  add_executable(font_test ${FLYSWARM_ROOT}/tests/font_test.cpp)
  # zlib: the tests write the damaged font files they feed to the tool.
  target_link_libraries(font_test PRIVATE flyswarm_font ZLIB::ZLIB GTest::gtest_main)
  target_compile_definitions(font_test PRIVATE
    PSF_TO_CP866="$<TARGET_FILE:psf_to_cp866>"
    FLYSWARM_FONT_FILE="${FLYSWARM_FONT}")
  add_dependencies(font_test psf_to_cp866)
  gtest_discover_tests(font_test DISCOVERY_TIMEOUT 30)
endif()

if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  # Configuring without the font stops at once and names the package that has it.
  add_test(NAME missing_font_is_reported
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}
            -B ${CMAKE_CURRENT_BINARY_DIR}/missing-font-check
            -DFLYSWARM_FONT=${CMAKE_CURRENT_BINARY_DIR}/no-such-font.psf.gz -DBUILD_TESTING=OFF)
  set_tests_properties(missing_font_is_reported PROPERTIES
    # CMake wraps the message at blanks.
    PASS_REGULAR_EXPRESSION "no-such-font[.]psf[.]gz[ \n]+is[ \n]+missing.*console-setup-linux"
    TIMEOUT 60)
endif()
