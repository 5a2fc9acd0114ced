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

# The order inside a layer: the folders of DIR, lowest first; a file may
# include only from its own folder and the ones before it. A folder the
# order leaves out stops the configuration, so that a new one gets a place.
function(rouzel_order_folders LAYER DIR)
    set(order ${ARGN})
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${DIR} ${DIR}/*)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${DIR}/${child} AND NOT child IN_LIST order)
            message(FATAL_ERROR "${DIR}/${child} has no place in the order of ${LAYER}: add it to rouzel_order_folders")
        endif()
    endforeach()
    set(above ${order})
    foreach(folder IN LISTS order)
        list(REMOVE_AT above 0)
        if(above)
            list(JOIN above "|" names)
            file(GLOB_RECURSE files ${DIR}/${folder}/*.h ${DIR}/${folder}/*.cpp)
            rouzel_refuse_includes("${LAYER}/${folder} sits below ${LAYER}/{${names}}" "${LAYER}/(${names})" ${files})
        endif()
    endforeach()
endfunction()
