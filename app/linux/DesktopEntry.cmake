# Run by the install: writes the desktop entry with the program's full path
# under the prefix being installed to. Reads TIDEWELL_DESKTOP_IN and writes
# TIDEWELL_DESKTOP_OUT.
#
# The path becomes one argument of the entry's Exec key: in double quotes,
# with the four characters special inside them escaped by a backslash, every
# backslash then doubled once more for the file's own string escapes, and a
# per cent sign doubled so that it is no field code.
set(path "${CMAKE_INSTALL_PREFIX}/bin/tidewell")
if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break: ${path}")
endif()
string(REGEX REPLACE "([\\\"`$])" "\\\\\\1" quoted "${path}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(TIDEWELL_EXEC "\"${quoted}\"")
configure_file("${TIDEWELL_DESKTOP_IN}" "${TIDEWELL_DESKTOP_OUT}" @ONLY)
