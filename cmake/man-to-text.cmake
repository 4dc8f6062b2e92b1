# Renders a manual page as plain text for the Windows ZIP: no bold or underline by
# overstriking, one continuous page, no hyphenation, CR LF line ends.
#   cmake -DGROFF=/usr/bin/groff -DPAGE=kestrune.1 -DTEXT=kestrune.1.txt -P man-to-text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rcR=1 -rHY=0 ${PAGE}
                OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}): ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
