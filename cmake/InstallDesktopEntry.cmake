# Runs at install time: the desktop entry must name the folder the program was
# actually installed into, which only the install step knows.
# Inputs: ROUZEL_SOURCE_DIR; the user may set ROUZEL_DESKTOP_DATA_DIR (environment)
# to choose where menus look, by default $XDG_DATA_HOME or ~/.local/share.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
    set(prefix_on_disk "$ENV{DESTDIR}${prefix}")
else()
    set(prefix_on_disk "${prefix}")
endif()

# Desktop entry quoting: the path in double quotes, with " ` $ \ escaped, and
# every backslash of the value doubled once more.
string(REPLACE "\\" "\\\\" quoted "${prefix}/rouzel")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(ROUZEL_DESKTOP_EXEC "\"${quoted}\"")
set(ROUZEL_DESKTOP_ICON "${prefix}/rouzel.png")
configure_file("${ROUZEL_SOURCE_DIR}/resources/rouzel.desktop.in" "${prefix_on_disk}/rouzel.desktop" @ONLY)
file(INSTALL "${ROUZEL_SOURCE_DIR}/resources/icons/rouzel-256.png" DESTINATION "${prefix_on_disk}"
     RENAME rouzel.png)
message(STATUS "Installing: ${prefix_on_disk}/rouzel.desktop")

if(DEFINED ENV{ROUZEL_DESKTOP_DATA_DIR})
    set(data_dir "$ENV{ROUZEL_DESKTOP_DATA_DIR}")
elseif(DEFINED ENV{XDG_DATA_HOME} AND NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
    set(data_dir "$ENV{XDG_DATA_HOME}")
elseif(DEFINED ENV{HOME})
    set(data_dir "$ENV{HOME}/.local/share")
endif()
if(data_dir AND NOT "$ENV{ROUZEL_DESKTOP_DATA_DIR}" STREQUAL "none")
    file(INSTALL "${prefix_on_disk}/rouzel.desktop" DESTINATION "${data_dir}/applications")
    message(STATUS "Installing: ${data_dir}/applications/rouzel.desktop")
endif()
