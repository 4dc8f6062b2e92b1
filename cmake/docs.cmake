# The manual pages kestrune(1) and kestrune.cfg(5), configured from doc/*.in with the version
# of project() and the date of the build, so that neither is kept by hand. The date is the
# day of configuring in UTC, or the day of SOURCE_DATE_EPOCH where that is set (a
# reproducible build). On Linux the pages are compressed as Debian installs them (gzip -9n:
# no name, no time stamp; uncompressed where there is no gzip). For the Windows ZIP they are
# rendered as plain text with groff; without groff the ZIP carries the pages' troff source.
string(TIMESTAMP KESTRUNE_MAN_DATE "%Y-%m-%d" UTC)

# Each configured page with the section it is installed in: KESTRUNE_MAN_PAGES holds the
# files, KESTRUNE_MAN_SECTIONS their sections in the same order.
set(KESTRUNE_MAN_PAGES)
set(KESTRUNE_MAN_SECTIONS)
foreach(page kestrune.1 kestrune.cfg.5)
  configure_file(doc/${page}.in ${CMAKE_CURRENT_BINARY_DIR}/doc/${page} @ONLY)
  string(REGEX REPLACE "^.*\\." "" section ${page})
  list(APPEND KESTRUNE_MAN_PAGES ${CMAKE_CURRENT_BINARY_DIR}/doc/${page})
  list(APPEND KESTRUNE_MAN_SECTIONS ${section})
endforeach()

find_program(KESTRUNE_GROFF groff)
set(kestrune_docs_outputs)
if(WIN32)
  # What the ZIP carries of the pages: text where groff renders them, else their source.
  set(KESTRUNE_MAN_FILES_FOR_ZIP ${KESTRUNE_MAN_PAGES})
  if(KESTRUNE_GROFF)
    set(KESTRUNE_MAN_FILES_FOR_ZIP)
    foreach(page ${KESTRUNE_MAN_PAGES})
      add_custom_command(
        OUTPUT ${page}.txt
        COMMAND ${CMAKE_COMMAND} -DGROFF=${KESTRUNE_GROFF} -DPAGE=${page} -DTEXT=${page}.txt
                -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man-to-text.cmake
        DEPENDS ${page} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man-to-text.cmake
        VERBATIM)
      list(APPEND kestrune_docs_outputs ${page}.txt)
      list(APPEND KESTRUNE_MAN_FILES_FOR_ZIP ${page}.txt)
    endforeach()
  else()
    message(STATUS "groff not found: the ZIP carries the manual pages as troff source, not as text")
  endif()
else()
  # The pages and the change log as the package installs them.
  configure_file(doc/changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog COPYONLY)
  set(KESTRUNE_MAN_FILES_TO_INSTALL ${KESTRUNE_MAN_PAGES})
  set(KESTRUNE_CHANGELOG_TO_INSTALL ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)
  find_program(KESTRUNE_GZIP gzip)
  if(KESTRUNE_GZIP)
    set(KESTRUNE_MAN_FILES_TO_INSTALL)
    foreach(file ${KESTRUNE_MAN_PAGES} ${KESTRUNE_CHANGELOG_TO_INSTALL})
      add_custom_command(
        OUTPUT ${file}.gz
        COMMAND ${KESTRUNE_GZIP} -9nkf ${file}
        DEPENDS ${file}
        VERBATIM)
      list(APPEND kestrune_docs_outputs ${file}.gz)
      if(NOT file STREQUAL KESTRUNE_CHANGELOG_TO_INSTALL)
        list(APPEND KESTRUNE_MAN_FILES_TO_INSTALL ${file}.gz)
      endif()
    endforeach()
    set(KESTRUNE_CHANGELOG_TO_INSTALL ${KESTRUNE_CHANGELOG_TO_INSTALL}.gz)
  endif()
endif()
if(kestrune_docs_outputs)
  add_custom_target(kestrune-docs ALL DEPENDS ${kestrune_docs_outputs})
endif()

# groff and man must read both pages without a single warning.
if(KESTRUNE_TESTS AND KESTRUNE_GROFF AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME docs.man_pages
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/man_pages.sh ${KESTRUNE_MAN_PAGES})
endif()
