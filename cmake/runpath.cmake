# Runpaths. Left to itself, CMake links each binary of the build tree with a
# runpath of its own and at install overwrites it in place with the binary's
# INSTALL_RPATH; to leave room for that it ends the build tree's runpath with
# an empty entry and pads it with more ($ORIGIN/../lib::::::::), and the
# dynamic loader takes an empty entry as the working folder: a libcurl.so.4
# or libstdc++.so.6 in the folder a user stands in would be loaded. So every
# binary that has a runpath is linked with the one it is installed with, a
# list of folders relative to itself that holds in the build tree and in the
# installed tree alike, and nothing is rewritten at install.
function(riffmeta_runpath target)
    set(folders ${ARGN})
    list(REMOVE_DUPLICATES folders)
    foreach(folder IN LISTS folders)
        # No empty entry, none relative to the working folder, none absolute
        # (the tree may be moved).
        if(NOT folder MATCHES [[^\$ORIGIN(/.+)?$]])
            message(FATAL_ERROR "runpath of ${target}: '${folder}' is not a folder relative to the binary")
        endif()
    endforeach()
    if(NOT folders)
        message(FATAL_ERROR "runpath of ${target}: no folder")
    endif()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${folders}")
endfunction()
