# The layers' rule, checked when the build is configured: a file may not
# include from the layers named in FORBIDDEN (a regular expression such as
# "core|gui"), which sit above its own.
function(rouzel_refuse_includes WHAT FORBIDDEN)
    foreach(file IN LISTS ARGN)
        file(STRINGS ${file} upward REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*(${FORBIDDEN})/")
        if(upward)
            message(FATAL_ERROR "${file} includes ${upward}: ${WHAT}")
        endif()
    endforeach()
endfunction()
