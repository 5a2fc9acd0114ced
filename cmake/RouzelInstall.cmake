# Run paths, the two install layouts and the Debian package.
#
# System layout (the default): bin/rouzel, the private libraries in lib/rouzel,
# the catalogs in share/rouzel/locale, plus what the desktop looks for (entry,
# icons, AppStream data, man page, bash completion). Portable layout
# (ROUZEL_PORTABLE): the program, its libraries and locale/ in one folder with
# the .portable marker, as the build directory is.
include(GNUInstallDirs)

set(ROUZEL_APP_ID org.rouzel.Rouzel)
set(ROUZEL_SCREENSHOT_URL "${PROJECT_HOMEPAGE_URL}/screenshot.png"
    CACHE STRING "Published copy of docs/screenshot.png, named in the AppStream data")
set(ROUZEL_PACKAGE_MAINTAINER "The Rouzel developers <developers@rouzel.org>"
    CACHE STRING "Maintainer field of the Debian package")

# Every shared library built under Source/ is a private library of the program.
function(rouzel_collect_libraries dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    set(found)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
            list(APPEND found ${target})
        endif()
    endforeach()
    foreach(subdir IN LISTS subdirs)
        rouzel_collect_libraries(${subdir} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
rouzel_collect_libraries(${PROJECT_SOURCE_DIR}/Source ROUZEL_PRIVATE_LIBRARIES)

# Run paths. CMake pads a build-tree run path with empty entries to make room
# for a longer install one, and the loader reads an empty entry as the working
# directory. So every binary is linked with its final run path, $ORIGIN: the
# libraries sit together in every layout, and the program sits beside them in
# the build tree and the portable folder. Only the system layout's program
# needs another, set on the installed copy (patchelf can grow it in place).
set_target_properties(rouzel ${ROUZEL_PRIVATE_LIBRARIES} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")

# The build directory is a program directory: its settings stay beside the
# program. So do those of the test and benchmark programs in their folders.
file(TOUCH ${CMAKE_BINARY_DIR}/.portable)
if(ROUZEL_BUILD_TESTS)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    file(TOUCH ${CMAKE_BINARY_DIR}/tests/.portable)
endif()
if(ROUZEL_BUILD_BENCH)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    file(TOUCH ${CMAKE_BINARY_DIR}/bench/.portable)
endif()

# Both layouts are install components; ROUZEL_PORTABLE picks the one a plain
# "cmake --install" (and CPack) lays down, "--component" the other.
if(ROUZEL_PORTABLE)
    set(portable_default "")
    set(system_default EXCLUDE_FROM_ALL)
else()
    set(portable_default EXCLUDE_FROM_ALL)
    set(system_default "")
endif()

# Portable: the program, its libraries and locale/ in one folder, the marker
# beside them, as the build directory is.
install(TARGETS rouzel ${ROUZEL_PRIVATE_LIBRARIES} DESTINATION . COMPONENT portable ${portable_default})
install(DIRECTORY ${CMAKE_BINARY_DIR}/locale DESTINATION .
        COMPONENT portable ${portable_default}
        FILES_MATCHING PATTERN "*.mo" PATTERN CMakeFiles EXCLUDE)
install(FILES ${CMAKE_BINARY_DIR}/.portable DESTINATION . COMPONENT portable ${portable_default})
# The entry must name the folder the program is installed into, which only the
# install step knows; it lands beside the program, never in a home folder.
install(CODE "set(ROUZEL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\nset(ROUZEL_BINARY_DIR \"${PROJECT_BINARY_DIR}\")"
        COMPONENT portable ${portable_default})
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallPortableEntry.cmake COMPONENT portable ${portable_default})

# System: the program finds these from its own folder, so they keep their
# places relative to it whatever the prefix.
set(bindir bin)
set(libdir lib/rouzel)
set(catalogdir share/rouzel/locale)
install(TARGETS rouzel DESTINATION ${bindir} COMPONENT system ${system_default})
install(TARGETS ${ROUZEL_PRIVATE_LIBRARIES} DESTINATION ${libdir} COMPONENT system ${system_default})
install(DIRECTORY ${CMAKE_BINARY_DIR}/locale/ DESTINATION ${catalogdir}
        COMPONENT system ${system_default}
        FILES_MATCHING PATTERN "*.mo" PATTERN CMakeFiles EXCLUDE)
if(UNIX AND NOT APPLE)
    find_program(ROUZEL_PATCHELF patchelf)
    if(NOT ROUZEL_PATCHELF)
        set(ROUZEL_PATCHELF patchelf)
    endif()
    install(CODE "
        set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${bindir}/rouzel\")
        execute_process(COMMAND \"${ROUZEL_PATCHELF}\" --set-rpath \"\\\$ORIGIN/../${libdir}\" \"\${program}\"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"rouzel: could not set the run path of \${program} (is patchelf installed?)\")
        endif()" COMPONENT system ${system_default})
endif()

set(ROUZEL_DESKTOP_EXEC rouzel)
set(ROUZEL_DESKTOP_ICON ${ROUZEL_APP_ID})
configure_file(resources/rouzel.desktop.in ${CMAKE_BINARY_DIR}/${ROUZEL_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${ROUZEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT system ${system_default})
foreach(size 16 32 48 64 128 256)
    install(FILES resources/icons/rouzel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${ROUZEL_APP_ID}.png COMPONENT system ${system_default})
endforeach()
install(FILES resources/icons/rouzel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ROUZEL_APP_ID}.svg COMPONENT system ${system_default})
set(ROUZEL_RELEASE_DATE 2026-12-15)
configure_file(resources/${ROUZEL_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${ROUZEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${ROUZEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT system ${system_default})
# The man page and the changelog compressed as Debian keeps them (gzip -9n:
# the same bytes at every build); the copyright and licence beside them.
configure_file(resources/debian/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
configure_file(docs/rouzel.1 ${CMAKE_BINARY_DIR}/doc/rouzel.1 COPYONLY)
find_program(ROUZEL_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/rouzel.1.gz ${CMAKE_BINARY_DIR}/doc/changelog.gz
    COMMAND ${ROUZEL_GZIP} -9nkf rouzel.1 changelog
    DEPENDS ${CMAKE_BINARY_DIR}/doc/rouzel.1 ${CMAKE_BINARY_DIR}/doc/changelog
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/doc
    COMMENT "Compressing the man page and the changelog")
add_custom_target(compressed_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/rouzel.1.gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/rouzel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT system ${system_default})
set(ROUZEL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/rouzel)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz resources/debian/copyright DESTINATION ${ROUZEL_DOCDIR}
        COMPONENT system ${system_default})
install(FILES resources/completion/rouzel DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        COMPONENT system ${system_default})
# Other programs: the session bus starts the tray when a call comes and none
# runs, by the program's path below the prefix the install goes to (which a
# package names only then); GNOME Shell's and KRunner's searches ask it.
install(CODE "
    file(READ \"${PROJECT_SOURCE_DIR}/resources/dbus/${ROUZEL_APP_ID}.service.in\" text)
    string(REPLACE \"@ROUZEL_BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${bindir}\" text \"\${text}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/dbus/${ROUZEL_APP_ID}.service\" \"\${text}\")
    file(INSTALL \"${CMAKE_BINARY_DIR}/dbus/${ROUZEL_APP_ID}.service\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services\")" COMPONENT system ${system_default})
install(FILES resources/dbus/${ROUZEL_APP_ID}.search-provider.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers COMPONENT system ${system_default})
install(FILES resources/dbus/${ROUZEL_APP_ID}.krunner.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins
        RENAME ${ROUZEL_APP_ID}.desktop COMPONENT system ${system_default})

# The package is the system layout; a portable folder is made by an install.
if(NOT ROUZEL_PORTABLE)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROUZEL_PACKAGE_MAINTAINER}")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Loaded as plugins, so the library scan cannot see them: the window's
    # platform plugins, and the SVG image plugin that draws the style's marks.
    # The windows are laid out for the condensed DejaVu Sans.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-dejavu-extra")
    # A Wayland session runs the window natively, not through Xwayland.
    # Relays and shutdown run the system's ssh.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, openssh-client")
    # CPack makes postinst and postrm run ldconfig for any library below
    # /usr/lib, though the loader never looks in lib/rouzel: made again without.
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebWithoutLdconfig.cmake)
    # dpkg-shlibdeps must resolve the private libraries; the build tree holds them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
endif()

set(CPACK_PACKAGE_NAME rouzel)
set(CPACK_PACKAGE_VENDOR "The Rouzel developers")
set(CPACK_PACKAGE_CONTACT "${ROUZEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Rouzel wakes computers on the local network with Wake-on-LAN magic\n\
packets, from a window with saved favourites, on a daily schedule, or from\n\
the command line.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
