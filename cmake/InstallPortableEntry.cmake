# Runs at install time of the portable layout: the desktop entry names the
# folder the program was installed into, which only the install step knows.
# It is written into that folder with the icon; the install writes nothing
# outside DESTDIR and the prefix. Inputs: ROUZEL_SOURCE_DIR, ROUZEL_BINARY_DIR.
set(prefix "${CMAKE_INSTALL_PREFIX}")

# Desktop entry quoting: the path in double quotes, with " ` $ \ escaped, and
# every backslash of the value doubled once more.
string(REPLACE "\\" "\\\\" quoted "${prefix}/rouzel")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(ROUZEL_DESKTOP_EXEC "\"${quoted}\"")
set(ROUZEL_DESKTOP_ICON "${prefix}/rouzel.png")

# configure_file knows nothing of DESTDIR; file(INSTALL) adds it itself.
set(staged "${ROUZEL_BINARY_DIR}/rouzel.desktop")
configure_file("${ROUZEL_SOURCE_DIR}/resources/rouzel.desktop.in" "${staged}" @ONLY)
file(INSTALL "${staged}" DESTINATION "${prefix}")
file(INSTALL "${ROUZEL_SOURCE_DIR}/resources/icons/rouzel-256.png" DESTINATION "${prefix}" RENAME rouzel.png)
