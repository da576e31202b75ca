# SPDX-License-Identifier: MIT
# The pages in headless Chromium (Debian's, driven by playwright-core) and in firefox-esr,
# against a native flyswarm-lab: one CTest test a case, label "web". Included by web/web.cmake.
set(FLYSWARM_LAB ${PROJECT_SOURCE_DIR}/build/flyswarm-lab
    CACHE FILEPATH "The native flyswarm-lab that the web tests compare the pages with")
find_program(FLYSWARM_NODE node REQUIRED)
set(flyswarm_web_cases
  canvas_equals_record
  program_keys_and_statuses
  lab_pause_step_pace_restart
  lab_url_round_trip
  lab_bad_fragments_run_nothing
  lab_controls_seed_and_link
  pages_accessible_and_fitting
  lab_hidden_runs_nothing
  pages_from_disk
  site_served_with_gzip
  lab_progress_stop_and_reduced_motion
  lab_save_png
  lab_plots_equal_stats
  sweep_agrees_with_overrides)
foreach(web_case ${flyswarm_web_cases})
  add_test(NAME web.${web_case}
    COMMAND ${FLYSWARM_NODE} ${CMAKE_CURRENT_LIST_DIR}/web_test.mjs --site ${FLYSWARM_SITE}
            --npm ${CMAKE_BINARY_DIR}/npm --lab ${FLYSWARM_LAB} -k ${web_case})
  set_tests_properties(web.${web_case} PROPERTIES LABELS web TIMEOUT 600)
endforeach()

# The sweep page, against the native lab's sweep, resume and join.
set(flyswarm_sweep_cases sweep_csv_equals_lab sweep_stop_then_resume sweep_lost_worker sweep_silent_worker
  sweep_bad_fragments sweep_open_file sweep_cell_links)
foreach(web_case ${flyswarm_sweep_cases})
  add_test(NAME web.${web_case}
    COMMAND ${FLYSWARM_NODE} ${CMAKE_CURRENT_LIST_DIR}/sweep_test.mjs --site ${FLYSWARM_SITE}
            --npm ${CMAKE_BINARY_DIR}/npm --lab ${FLYSWARM_LAB} -k ${web_case})
  set_tests_properties(web.${web_case} PROPERTIES LABELS web TIMEOUT 900)
endforeach()
# The same pages in Debian's firefox-esr, over WebDriver BiDi.
find_program(FLYSWARM_FIREFOX firefox-esr)
if(FLYSWARM_FIREFOX)
  add_test(NAME web.firefox_lab_and_program
    COMMAND ${FLYSWARM_NODE} --experimental-websocket ${CMAKE_CURRENT_LIST_DIR}/firefox_test.mjs
            --site ${FLYSWARM_SITE} --lab ${FLYSWARM_LAB})
  set_tests_properties(web.firefox_lab_and_program PROPERTIES LABELS web TIMEOUT 600)
  add_test(NAME web.firefox_sweep
    COMMAND ${FLYSWARM_NODE} --experimental-websocket ${CMAKE_CURRENT_LIST_DIR}/firefox_sweep_test.mjs
            --site ${FLYSWARM_SITE} --lab ${FLYSWARM_LAB})
  set_tests_properties(web.firefox_sweep PROPERTIES LABELS web TIMEOUT 900)
endif()

# One run through four doors: record --png, trace, the Python module built beside the lab (in
# its folder's python/) and the lab page give the same flies and picture.
add_test(NAME web.doors_agree
  COMMAND ${FLYSWARM_NODE} ${CMAKE_CURRENT_LIST_DIR}/doors_test.mjs --site ${FLYSWARM_SITE}
          --npm ${CMAKE_BINARY_DIR}/npm --lab ${FLYSWARM_LAB} --python /usr/bin/python3)
set_tests_properties(web.doors_agree PROPERTIES LABELS web TIMEOUT 900)
