# Installation and packages. `cmake --install` puts the program, its two manual pages, the
# user guide and the example set in the usual places; CPack turns the same set into a Debian
# package on Linux and into a ZIP with kestrune.exe, the guide, the manual pages as text, the
# licence and the examples for the Windows build. The pages come from cmake/docs.cmake.
include(GNUInstallDirs)

# Only Kestrune's own files go into the packages, never those of a bundled test framework.
set(KESTRUNE_INSTALL_COMPONENT kestrune)

if(WIN32)
  # The ZIP unpacks into one folder: the program beside its examples and its documents.
  set(kestrune_bin_dir .)
  set(kestrune_doc_dir .)
  set(kestrune_examples_dir examples)
  install(FILES ${KESTRUNE_MAN_FILES_FOR_ZIP} LICENSE DESTINATION ${kestrune_doc_dir}
          COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
else()
  set(kestrune_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(kestrune_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(kestrune_examples_dir ${CMAKE_INSTALL_DOCDIR}/examples)
  foreach(page section IN ZIP_LISTS KESTRUNE_MAN_FILES_TO_INSTALL KESTRUNE_MAN_SECTIONS)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
  endforeach()
  # The licence: on Debian systems in the copyright file of the package's documentation.
  install(FILES ${KESTRUNE_CHANGELOG_TO_INSTALL} doc/copyright DESTINATION ${kestrune_doc_dir}
          COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
endif()

install(TARGETS kestrune RUNTIME DESTINATION ${kestrune_bin_dir}
        COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
if(NOT WIN32 AND CMAKE_STRIP)
  # A stripped program (the packages') also loses its .comment section, the compilers'
  # names and versions, as Debian's packaging tools strip programs.
  install(CODE "
    set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${kestrune_bin_dir}/kestrune\")
    if(CMAKE_INSTALL_DO_STRIP AND EXISTS \"\${program}\" AND NOT IS_SYMLINK \"\${program}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment \"\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()"
    COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
endif()
# The user guide; the README and the developers' documents are for the source tree.
install(FILES doc/guide.md DESTINATION ${kestrune_doc_dir} COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/examples)
  # Each system gets its own scheduling examples: the Task Scheduler on Windows, cron and
  # systemd elsewhere.
  if(WIN32)
    set(kestrune_examples_skip PATTERN *.cron EXCLUDE PATTERN *.service EXCLUDE
                               PATTERN *.timer EXCLUDE)
  else()
    set(kestrune_examples_skip PATTERN *.cmd EXCLUDE)
  endif()
  install(DIRECTORY examples/ DESTINATION ${kestrune_examples_dir}
          COMPONENT ${KESTRUNE_INSTALL_COMPONENT}
          PATTERN .gitattributes EXCLUDE ${kestrune_examples_skip})
endif()

# The maintainer named in the Debian package: the developers' list that the README names.
# Whoever builds packages for others gives their own, as "Name <address>".
set(KESTRUNE_PACKAGE_MAINTAINER "Kestrune developers <kestrune-dev@kestrune.org>"
    CACHE STRING "Maintainer field of the Debian package")

# What the Debian package holds beyond the installed set: lintian's overrides, a component
# that only the package installs.
set(KESTRUNE_DEBIAN_COMPONENT kestrune-debian)
if(NOT WIN32)
  install(FILES cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME kestrune COMPONENT ${KESTRUNE_DEBIAN_COMPONENT} EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR "Kestrune developers")
set(CPACK_PACKAGE_CONTACT ${KESTRUNE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Announces the files that a file-distribution processor received")
# Lines of at most 80 characters, as Debian's package tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kestrune reads the query file of a file-distribution processor, files the\n"
    "newly arrived files by area and orders the areas, and writes an announcement\n"
    "text from a header, a body template rendered once for every area, and a\n"
    "footer. It then marks the announced files in the query file itself, in\n"
    "place, changing nothing else in it (a query file that it may read but not\n"
    "write is written anew), and keeps out of the processor's way through its\n"
    "busy flag file. One run does one pass; cron or a systemd timer runs it.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
# Packages carry stripped programs: the Release build's kestrune and kestrune.exe.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KESTRUNE_INSTALL_COMPONENT};/")
if(NOT WIN32)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
       "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KESTRUNE_DEBIAN_COMPONENT};/")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTRUNE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(KESTRUNE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KESTRUNE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-shlibdeps, name the run-time libraries that a C++ program links by hand.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
