# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the Debian package that CPack makes of it
# (`cpack -G DEB` in the build directory). The places are GNUInstallDirs', with Debian's games/
# for the program; scripts/package_test.sh builds, installs and removes the package.
#
# Include at the end of the top-level CMakeLists.txt, after tools/icon.cmake.

include(GNUInstallDirs)

set(FLYSWARM_INSTALL_GAMESDIR games
    CACHE STRING "Where flyswarm goes, relative to the prefix (games/ is Debian's place for games)")
if(IS_ABSOLUTE ${FLYSWARM_INSTALL_GAMESDIR})
  set(flyswarm_games_full ${FLYSWARM_INSTALL_GAMESDIR})
else()
  set(flyswarm_games_full ${CMAKE_INSTALL_PREFIX}/${FLYSWARM_INSTALL_GAMESDIR})
endif()

# Installed directories are rwxr-xr-x whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS flyswarm RUNTIME DESTINATION ${FLYSWARM_INSTALL_GAMESDIR})
install(TARGETS flyswarm-lab RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (`cmake --install --strip`, and the package) strips the programs as
# Debian's own tools do: beyond the symbols, the compiler's .comment and the .note sections,
# which nothing at run time reads.
foreach(program ${FLYSWARM_INSTALL_GAMESDIR}/flyswarm ${CMAKE_INSTALL_BINDIR}/flyswarm-lab)
  install(CODE "
    set(program \"${program}\")
    if(NOT IS_ABSOLUTE \"\${program}\")
      set(program \"\${CMAKE_INSTALL_PREFIX}/\${program}\")
    endif()
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              --remove-section=.note \"\$ENV{DESTDIR}\${program}\"
                      RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"cannot strip \$ENV{DESTDIR}\${program}: \${stripped}\")
      endif()
    endif()")
endforeach()

# The desktop entry names the program by its full path, /usr/games not being on every PATH; so
# the prefix is the one given when configuring (-DCMAKE_INSTALL_PREFIX=/usr for the package).
set(FLYSWARM_INSTALL_FULL_GAMESDIR ${flyswarm_games_full})
configure_file(${PROJECT_SOURCE_DIR}/packaging/flyswarm.desktop.in
               ${CMAKE_BINARY_DIR}/generated/flyswarm.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/flyswarm.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 32 64 128 256)
  install(FILES ${flyswarm_icon_dir}/flyswarm-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME flyswarm.png)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/example.flyswarm.Flyswarm.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual pages carry the project's version, and are installed compressed as Debian's are.
set(flyswarm_man_pages)
foreach(page flyswarm.6 flyswarm-lab.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.in ${CMAKE_BINARY_DIR}/generated/man/${page}
                 @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/generated/man/${page}.gz
    COMMAND gzip -9nkf ${page}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/generated/man
    DEPENDS ${CMAKE_BINARY_DIR}/generated/man/${page}
    VERBATIM)
  list(APPEND flyswarm_man_pages ${CMAKE_BINARY_DIR}/generated/man/${page}.gz)
endforeach()
add_custom_target(flyswarm_man ALL DEPENDS ${flyswarm_man_pages})
install(FILES ${CMAKE_BINARY_DIR}/generated/man/flyswarm.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/generated/man/flyswarm-lab.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md CONTRIBUTING.md CHANGELOG.md packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian's tools read the changes of a native package from changelog.gz, in their own format:
# one entry for this version, dated as in CHANGELOG.md, which has the changes themselves. A
# version without its section in CHANGELOG.md stops the configuration here.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md flyswarm_changes)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
string(REPLACE "." "\\." flyswarm_version_pattern ${PROJECT_VERSION})
if(NOT flyswarm_changes MATCHES
   "\n## \\[${flyswarm_version_pattern}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n")
  message(FATAL_ERROR "CHANGELOG.md has no section \"## [${PROJECT_VERSION}] - YYYY-MM-DD\" for "
                      "the version in CMakeLists.txt")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1} 12:00"
                OUTPUT_VARIABLE flyswarm_release_date OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(FLYSWARM_MAINTAINER "flyswarm maintainers <maintainers@users.noreply.c-seed-2cbb38ea.example>")
string(CONCAT flyswarm_debian_changelog
       "flyswarm (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}: see CHANGELOG.md beside this file.\n\n"
       " -- ${FLYSWARM_MAINTAINER}  ${flyswarm_release_date}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/changelog CONTENT "${flyswarm_debian_changelog}")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/changelog.gz
  COMMAND gzip -9nkf changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/generated
  DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog
  VERBATIM)
add_custom_target(flyswarm_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/generated/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# flyswarm-lab is a tool beside the game, so it goes to bin/ although the package is a game's.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME flyswarm)
# The pages and pictures the README links to, where its links find them.
install(FILES docs/reliability.md docs/performance.md docs/layout.md docs/conventions.md
              docs/screenshot.png docs/watch.gif docs/stats.png docs/sweep.png docs/frame_time.png
              docs/lab.png docs/sweep_page.png docs/flyswarm.ipynb
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The plotting and cluster scripts, so that the README's recipes work after the package alone:
# /usr/share/flyswarm/plot.sh and /usr/share/flyswarm/slurm/ (sweep.sh submits sweep.sbatch
# from beside itself).
install(PROGRAMS scripts/plot.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/flyswarm)
install(PROGRAMS scripts/slurm/sweep.sh scripts/slurm/sweep.sbatch
        DESTINATION ${CMAKE_INSTALL_DATADIR}/flyswarm/slurm)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flyswarm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FLYSWARM_MAINTAINER})
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "swarm of flies between the dung and a fly-eater\n"
    "Up to 499 flies start from one point and take one biased random step each,\n"
    "frame after frame, as fast as the machine goes: toward a heap of dung that\n"
    "attracts them and away from a fly-eater that frightens them. Every start\n"
    "draws a new random scenario, shown in a legend in Russian; any key ends the\n"
    "run.\n"
    ".\n"
    "flyswarm-lab plays a run again from the seed in the window's title, at a pace\n"
    "a person can follow, and records its pictures as PNG or GIF files. The Python\n"
    "module flyswarm runs the same model from Python, with NumPy arrays.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# import flyswarm needs NumPy; the program and the lab do not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy")
# The plot script draws with gnuplot; the cluster scripts submit to Slurm.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnuplot-nox, slurm-client")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
