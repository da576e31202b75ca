# SPDX-License-Identifier: MIT
# The web build (emcmake cmake): the program and the lab's page as WebAssembly, and the static
# folder site/ that serves both. Included by the top-level CMakeLists.txt under Emscripten.

# The page back end: the one file that speaks to the browser.
add_library(flyswarm_canvas STATIC platform/web_canvas.cpp)
target_link_libraries(flyswarm_canvas PUBLIC flyswarm_platform)

set(FLYSWARM_SITE ${CMAKE_BINARY_DIR}/site)
set(flyswarm_web_link
  -sENVIRONMENT=web -sMODULARIZE=1 -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=0
  -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=262144 -sDYNAMIC_EXECUTION=0)

# The program: main.cpp as it is. Asyncify lets its frame loop yield to the page from the
# keyboard test; web/program.js calls main and takes its status when the run is over. Only the
# functions between main and the yield are instrumented (web/asyncify_only.json; the optimiser
# inlines the experiment and the keyboard test into main), so that the frame runs at full speed.
add_executable(flyswarm_web main.cpp)
target_link_libraries(flyswarm_web PRIVATE flyswarm_display flyswarm_canvas)
target_link_options(flyswarm_web PRIVATE ${flyswarm_web_link} -sEXPORT_NAME=startFlyswarm
  -sEXPORTED_RUNTIME_METHODS=[UTF8ToString,ccall] -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=16384 -sASYNCIFY_ONLY=@${PROJECT_SOURCE_DIR}/web/asyncify_only.json)
set_target_properties(flyswarm_web PROPERTIES OUTPUT_NAME flyswarm SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${FLYSWARM_SITE})

# The lab's page: the lab's seeded run, its viewer and numbers, called by web/lab_worker.js in
# the page's Worker (web/lab.js only shows what it says); once as a module beside its .wasm for
# the site, once with the .wasm inlined for the single file.
set(flyswarm_lab_link ${flyswarm_web_link})
list(TRANSFORM flyswarm_lab_link REPLACE "^-sENVIRONMENT=web$" "-sENVIRONMENT=web,worker")
set(flyswarm_lab_exports
  page_start page_restart page_key page_pause_button page_pause page_new_seed_button page_rungs
  page_rung page_set_rung page_tick page_show page_row_count page_rows page_rows_version
  page_rows_epoch page_picture_box page_picture_rgba page_keys page_csv page_csv_name page_flies
  page_running page_paused page_frame page_message page_title page_status page_pace_text
  page_link page_png_name page_field page_drawn page_pace_words page_picture_label
  page_progress page_stop page_hidden)
list(TRANSFORM flyswarm_lab_exports PREPEND _)
list(JOIN flyswarm_lab_exports "," flyswarm_lab_exports)
foreach(variant site single)
  if(variant STREQUAL site)
    set(target flyswarm_lab_web)
    set(single_option)
    set(folder ${FLYSWARM_SITE})
  else()
    set(target flyswarm_lab_single)
    set(single_option -sSINGLE_FILE=1)
    set(folder ${CMAKE_BINARY_DIR}/single)
  endif()
  add_executable(${target} web/page.cpp)
  target_link_libraries(${target} PRIVATE flyswarm_lab_core flyswarm_canvas)
  target_link_options(${target} PRIVATE ${flyswarm_lab_link} -sEXPORT_NAME=startLab
    --no-entry -sEXPORTED_RUNTIME_METHODS=[UTF8ToString,cwrap] ${single_option}
    "-sEXPORTED_FUNCTIONS=[${flyswarm_lab_exports}]")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME flyswarm-lab SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${folder})
endforeach()

# The sweep page: the lab's sweep plan, row writer and resume check, called by web/sweep.js on
# the page and by web/sweep_worker.js in each Worker. The lab's option headers name CLI11 (a
# header-only library) for the command line; only its headers are reached, from a folder that
# holds them alone so that the host's other headers stay out of the cross build.
set(flyswarm_cli11_dir ${CMAKE_BINARY_DIR}/cli11)
file(MAKE_DIRECTORY ${flyswarm_cli11_dir})
file(CREATE_LINK /usr/include/CLI ${flyswarm_cli11_dir}/CLI SYMBOLIC)
add_executable(flyswarm_sweep_web web/sweep_page.cpp lab/sweep/plan.cpp lab/sweep/run_row.cpp
  lab/sweep/part.cpp lab/sweep/resume.cpp lab/run/csv_row.cpp lab/words/run_columns.cpp
  lab/words/options.cpp)
target_include_directories(flyswarm_sweep_web SYSTEM PRIVATE ${flyswarm_cli11_dir})
target_link_libraries(flyswarm_sweep_web PRIVATE flyswarm_lab_core)
target_link_options(flyswarm_sweep_web PRIVATE -sENVIRONMENT=web,worker -sMODULARIZE=1
  -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=262144
  -sDYNAMIC_EXECUTION=0 -sEXPORT_NAME=startSweep --no-entry
  -sEXPORTED_RUNTIME_METHODS=[UTF8ToString,stringToUTF8,lengthBytesUTF8,cwrap]
  "-sEXPORTED_FUNCTIONS=[_sweep_set,_sweep_message,_sweep_key,_sweep_runs,_sweep_jobs,_sweep_varying,_sweep_crlf,_sweep_header,_sweep_row_text,_sweep_lab_link,_sweep_check,_sweep_checked_rows,_sweep_checked_bytes,_sweep_checked_crlf,_malloc,_free]")
set_target_properties(flyswarm_sweep_web PROPERTIES OUTPUT_NAME flyswarm-sweep SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${FLYSWARM_SITE})

# The chart library and the tests' browser driver, from web/package-lock.json (npm ci, into the
# build tree, so that the source tree stays clean).
find_program(FLYSWARM_NPM npm REQUIRED)
set(flyswarm_npm_dir ${CMAKE_BINARY_DIR}/npm)
file(MAKE_DIRECTORY ${flyswarm_npm_dir})
add_custom_command(
  OUTPUT ${flyswarm_npm_dir}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${flyswarm_npm_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json
          ${PROJECT_SOURCE_DIR}/web/package-lock.json ${flyswarm_npm_dir}
  COMMAND ${CMAKE_COMMAND} -E env PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
          ${FLYSWARM_NPM} ci --ignore-scripts --no-audit --no-fund --silent
  WORKING_DIRECTORY ${flyswarm_npm_dir}
  DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
  COMMENT "npm ci: the chart library and the browser driver"
  VERBATIM)

# The static folder: the pages, their script and style, the modules and the chart library.
set(flyswarm_site_files index.html program.js lab.html lab.js lab_worker.js style.css sweep.html sweep.js
  sweep_worker.js sweep.css)
set(flyswarm_site_outputs)
foreach(file ${flyswarm_site_files})
  add_custom_command(OUTPUT ${FLYSWARM_SITE}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${FLYSWARM_SITE}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file} VERBATIM)
  list(APPEND flyswarm_site_outputs ${FLYSWARM_SITE}/${file})
endforeach()
set(uplot_dist ${flyswarm_npm_dir}/node_modules/uplot/dist)
add_custom_command(OUTPUT ${FLYSWARM_SITE}/uPlot.iife.min.js ${FLYSWARM_SITE}/uPlot.min.css
  COMMAND ${CMAKE_COMMAND} -E copy ${uplot_dist}/uPlot.iife.min.js ${uplot_dist}/uPlot.min.css
          ${FLYSWARM_SITE}
  DEPENDS ${flyswarm_npm_dir}/node_modules/.package-lock.json VERBATIM)
list(APPEND flyswarm_site_outputs ${FLYSWARM_SITE}/uPlot.iife.min.js ${FLYSWARM_SITE}/uPlot.min.css)
# The lab page as one self-contained file (module, wasm, script, styles and uPlot inlined): it
# works from disk, offline, by a double click.
set(flyswarm_single ${CMAKE_BINARY_DIR}/flyswarm-lab.html)
add_custom_command(OUTPUT ${flyswarm_single}
  COMMAND ${CMAKE_COMMAND} -DSITE=${FLYSWARM_SITE} -DMODULE=${CMAKE_BINARY_DIR}/single/flyswarm-lab.js
          -DOUT=${flyswarm_single} -P ${PROJECT_SOURCE_DIR}/web/single_file.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/web/single_file.cmake flyswarm_lab_single ${flyswarm_site_outputs}
  VERBATIM)
add_custom_target(flyswarm_site ALL DEPENDS ${flyswarm_site_outputs} ${flyswarm_single} flyswarm_web
                  flyswarm_lab_web flyswarm_sweep_web)

if(BUILD_TESTING)
  include(tests/web/web_tests.cmake)
endif()
