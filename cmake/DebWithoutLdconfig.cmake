# Run by CPack after it made the .deb (CPACK_POST_BUILD_SCRIPTS): CPack gives
# every package with a library below /usr/lib a postinst and postrm that run
# ldconfig, though ours are private (lib/rouzel, found by the run path) and
# the loader's cache never holds them. The package is made again without the
# two scripts; everything else stays as CPack made it.
find_program(ROUZEL_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND "${ROUZEL_DPKG_DEB}" --raw-extract "${deb}" "${tree}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "rouzel: could not unpack ${deb}")
    endif()
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
    execute_process(COMMAND "${ROUZEL_DPKG_DEB}" --root-owner-group --build "${tree}" "${deb}"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "rouzel: could not pack ${deb} again")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
