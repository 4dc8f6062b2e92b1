# Installation and packages. `cmake --install` puts the program, its manual page and the
# example set in the usual places; CPack turns the same set into a Debian package on Linux and
# into a ZIP with kestrune.exe and the examples for the Windows build.
include(GNUInstallDirs)

# Only Kestrune's own files go into the packages, never those of a bundled test framework.
set(KESTRUNE_INSTALL_COMPONENT kestrune)

if(WIN32)
  # The ZIP unpacks into one folder: the program beside its examples and the guide.
  set(kestrune_bin_dir .)
  set(kestrune_doc_dir .)
  set(kestrune_examples_dir examples)
else()
  set(kestrune_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(kestrune_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(kestrune_examples_dir ${CMAKE_INSTALL_DOCDIR}/examples)
  install(FILES doc/kestrune.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
endif()

install(TARGETS kestrune RUNTIME DESTINATION ${kestrune_bin_dir}
        COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
install(FILES README.md DESTINATION ${kestrune_doc_dir} COMPONENT ${KESTRUNE_INSTALL_COMPONENT})
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/examples)
  # cron and systemd have no place on Windows.
  if(WIN32)
    set(kestrune_examples_skip PATTERN schedule EXCLUDE)
  endif()
  install(DIRECTORY examples/ DESTINATION ${kestrune_examples_dir}
          COMPONENT ${KESTRUNE_INSTALL_COMPONENT}
          PATTERN .gitattributes EXCLUDE ${kestrune_examples_skip})
endif()

set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR "Kestrune developers")
set(CPACK_PACKAGE_CONTACT "Kestrune developers <kestrune@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Announces the files that a file-distribution processor received")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrune reads the processor's query file, files the newly arrived files by area and \
writes an announcement text from a header, a body template and a footer; then it marks \
the announced files in the query file.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};${KESTRUNE_INSTALL_COMPONENT};/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune developers <kestrune@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/kestrune")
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
