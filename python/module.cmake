# SPDX-License-Identifier: MIT
# The Python module `flyswarm`, for Debian's /usr/bin/python3, built into build/python/. It links
# its own copy of the model, drawing and the lab's numbers, compiled position-independent with
# hidden symbols (so that calls inside it stay direct), and with a range check that raises
# instead of ending the process. The program and the lab keep their own static libraries.
#
# Include from the top-level CMakeLists.txt, after tools/font.cmake.

option(FLYSWARM_PYTHON "Build the Python module" ON)
if(NOT FLYSWARM_PYTHON)
  return()
endif()

# The python3 first on PATH may be another one: the module is for Debian's.
set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the module is built for")
set(PYBIND11_FINDPYTHON ON)
find_package(Python 3 QUIET COMPONENTS Interpreter Development.Module)
find_package(pybind11 2.10 CONFIG QUIET)
# The game alone needs neither: scripts/setup.sh installs them for the tests and the package.
if(NOT Python_FOUND OR NOT pybind11_FOUND)
  message(STATUS "No Python module: it needs Debian's pybind11-dev and python3-dev")
  return()
endif()

set(flyswarm_pic_properties POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                            VISIBILITY_INLINES_HIDDEN ON)

# The same sources as the program's libraries, so that no file is missed when one is added:
# the model with the model's own flags and the module's range check in place of its own.
get_target_property(flyswarm_python_model_sources flyswarm_model SOURCES)
list(REMOVE_ITEM flyswarm_python_model_sources model/checks.cpp)
get_target_property(flyswarm_python_clock_sources flyswarm_clock SOURCES)
add_library(flyswarm_python_model OBJECT ${flyswarm_python_model_sources}
            ${flyswarm_python_clock_sources} python/checks_raise.cpp)
target_include_directories(flyswarm_python_model PUBLIC ${PROJECT_SOURCE_DIR})
get_target_property(flyswarm_python_model_options flyswarm_model COMPILE_OPTIONS)
target_compile_options(flyswarm_python_model PRIVATE ${flyswarm_python_model_options}
                       -fno-semantic-interposition)
set_target_properties(flyswarm_python_model PROPERTIES ${flyswarm_pic_properties})

# The headless framebuffer, the set-up and frame loop, and the lab's run and numbers.
get_target_property(flyswarm_python_font_sources flyswarm_font SOURCES)
get_target_property(flyswarm_python_platform_sources flyswarm_platform SOURCES)
get_target_property(flyswarm_python_display_sources flyswarm_display SOURCES)
get_target_property(flyswarm_python_lab_core_sources flyswarm_lab_core SOURCES)
add_library(flyswarm_python_lab OBJECT
  ${flyswarm_python_font_sources}
  ${flyswarm_python_platform_sources}
  ${flyswarm_python_display_sources}
  ${flyswarm_python_lab_core_sources}
  lab/words/options.cpp
  lab/words/scenario_options.cpp
  lab/words/picture_options.cpp
  lab/out/png_file.cpp
  lab/out/gif_file.cpp)
target_include_directories(flyswarm_python_lab PUBLIC ${PROJECT_SOURCE_DIR})
# The glyph table is generated once, by the font's own target: two targets running the same rule
# side by side would race on its output.
add_dependencies(flyswarm_python_lab flyswarm_font)
target_compile_options(flyswarm_python_lab PRIVATE -fno-semantic-interposition)
target_link_libraries(flyswarm_python_lab PUBLIC CLI11::CLI11 PNG::PNG GIF::GIF)
set_target_properties(flyswarm_python_lab PROPERTIES ${flyswarm_pic_properties})

# python/notebook.py runs in the module as it is imported: one file installed, the Python kept
# as Python. CMake configures again when it changes.
file(READ python/notebook.py flyswarm_notebook_source)
configure_file(python/notebook_source.hpp.in ${CMAKE_BINARY_DIR}/python/notebook_source.hpp @ONLY)

# NO_EXTRAS: no link-time optimisation, which would make it another build of the model.
pybind11_add_module(flyswarm_python MODULE NO_EXTRAS python/module.cpp python/run_world.cpp
                    python/values.cpp)
target_compile_options(flyswarm_python PRIVATE -fno-semantic-interposition)
target_compile_definitions(flyswarm_python PRIVATE FLYSWARM_VERSION="${PROJECT_VERSION}")
target_include_directories(flyswarm_python PRIVATE ${CMAKE_BINARY_DIR})
# The type stub beside the module, for editors (in the build tree and where it is installed).
configure_file(python/flyswarm.pyi ${CMAKE_BINARY_DIR}/python/flyswarm.pyi COPYONLY)
target_link_libraries(flyswarm_python PRIVATE flyswarm_python_model flyswarm_python_lab
                      Threads::Threads)
set_target_properties(flyswarm_python PROPERTIES
  OUTPUT_NAME flyswarm
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python
  ${flyswarm_pic_properties})

# Where Debian's python3 looks, decided when installing, as the prefix may be given only then
# (cmake --install --prefix, CPack's /usr): lib/python3/dist-packages under a prefix /usr
# (also DESTDIR/.../usr), lib/python3.X/dist-packages under any other (/usr/local by default).
set(FLYSWARM_PYTHON_VERSION ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR})
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"(^|/)usr/?$\" AND NOT CMAKE_INSTALL_PREFIX MATCHES \"local/?$\")
    set(flyswarm_python_dir \"\${CMAKE_INSTALL_PREFIX}/lib/python3/dist-packages\")
  else()
    set(flyswarm_python_dir
        \"\${CMAKE_INSTALL_PREFIX}/lib/python${FLYSWARM_PYTHON_VERSION}/dist-packages\")
  endif()
  file(INSTALL \"$<TARGET_FILE:flyswarm_python>\" \"${PROJECT_SOURCE_DIR}/python/flyswarm.pyi\"
       DESTINATION \"\${flyswarm_python_dir}\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # cmake --install --strip, and CPack's CPACK_STRIP_FILES, as for the programs.
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                    \"\$ENV{DESTDIR}\${flyswarm_python_dir}/$<TARGET_FILE_NAME:flyswarm_python>\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
")
