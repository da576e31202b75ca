# SPDX-License-Identifier: MIT
# The packaging files, checked with Debian's tools, and what `cmake --install` puts where.
# Included from tests/CMakeLists.txt; packaging/install.cmake has made the generated files. The
# whole package, installed and removed, is scripts/package_test.sh's.

set(flyswarm_packaging_test ${CMAKE_CURRENT_LIST_DIR}/packaging_test.sh)

add_test(NAME desktop_entry
  COMMAND ${flyswarm_packaging_test} desktop ${CMAKE_BINARY_DIR}/generated/flyswarm.desktop)
add_test(NAME appstream_metainfo
  COMMAND ${flyswarm_packaging_test} metainfo
          ${PROJECT_SOURCE_DIR}/packaging/example.flyswarm.Flyswarm.metainfo.xml)
add_test(NAME man_pages
  COMMAND ${flyswarm_packaging_test} man ${CMAKE_BINARY_DIR}/generated/man/flyswarm.6
          ${CMAKE_BINARY_DIR}/generated/man/flyswarm-lab.1)
file(GLOB flyswarm_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
add_test(NAME doc_links
  COMMAND ${flyswarm_packaging_test} links ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md ${flyswarm_doc_pages})
add_test(NAME installed_files
  COMMAND ${flyswarm_packaging_test} install ${CMAKE_BINARY_DIR}
          ${PROJECT_SOURCE_DIR}/packaging/installed_files.txt)
set_tests_properties(desktop_entry appstream_metainfo man_pages doc_links installed_files
                     PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# Every C++ source is laid out as .clang-format says.
add_test(NAME format COMMAND ${PROJECT_SOURCE_DIR}/tests/format_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(format PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# Every tracked source file starts with the licence line (scripts/add_spdx.sh puts it there).
add_test(NAME spdx_lines COMMAND ${PROJECT_SOURCE_DIR}/scripts/add_spdx.sh --check)
set_tests_properties(spdx_lines PROPERTIES SKIP_RETURN_CODE 77)
