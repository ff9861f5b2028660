# find_package(riffmeta) gives:
#   riffmeta::headers   the public headers (include/riffmeta), for a host that
#                       loads the module by path
#   riffmeta::riffmeta  the filter module itself; its TARGET_FILE
#                       is the path to load, and it can be linked as well
#   riffmeta::nuvex     the stand-in of the host's utility library (options)
#   riffmeta::tool      the riffmeta tool, when it was installed
# All paths are relative to this file's folder, so the tree can move.

####### Expanded from @PACKAGE_INIT@ by configure_package_config_file() #######
####### Any changes to this file will be overwritten by the next CMake run ####
####### The input file was riffmetaConfig.cmake.in                            ########

get_filename_component(PACKAGE_PREFIX_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../../" ABSOLUTE)

# Use original install prefix when loaded through a "/usr move"
# cross-prefix symbolic link such as /lib -> /usr/lib.
get_filename_component(_realCurr "${CMAKE_CURRENT_LIST_DIR}" REALPATH)
get_filename_component(_realOrig "/usr/lib/x86_64-linux-gnu/cmake/riffmeta" REALPATH)
if(_realCurr STREQUAL _realOrig)
  set(PACKAGE_PREFIX_DIR "/usr")
endif()
unset(_realOrig)
unset(_realCurr)

macro(set_and_check _var _file)
  set(${_var} "${_file}")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "File or directory ${_file} referenced by variable ${_var} does not exist !")
  endif()
endmacro()

macro(check_required_components _NAME)
  foreach(comp ${${_NAME}_FIND_COMPONENTS})
    if(NOT ${_NAME}_${comp}_FOUND)
      if(${_NAME}_FIND_REQUIRED_${comp})
        set(${_NAME}_FOUND FALSE)
      endif()
    endif()
  endforeach()
endmacro()

####################################################################################

if(NOT TARGET riffmeta::riffmeta)
    add_library(riffmeta::headers INTERFACE IMPORTED)
    set_target_properties(riffmeta::headers PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${PACKAGE_PREFIX_DIR}/include/riffmeta")

    add_library(riffmeta::riffmeta SHARED IMPORTED)
    set_target_properties(riffmeta::riffmeta PROPERTIES
        IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/lib/x86_64-linux-gnu/libriffmeta.so.0.1.0"
        INTERFACE_LINK_LIBRARIES riffmeta::headers)

    add_library(riffmeta::nuvex SHARED IMPORTED)
    set_target_properties(riffmeta::nuvex PROPERTIES
        IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/lib/x86_64-linux-gnu/libnuvex.so.0.1.0"
        INTERFACE_LINK_LIBRARIES riffmeta::headers)

    # How a program links them: by import library on Windows, else by SONAME.
    set_target_properties(riffmeta::riffmeta PROPERTIES IMPORTED_SONAME "libriffmeta.so.0")
    set_target_properties(riffmeta::nuvex PROPERTIES IMPORTED_SONAME "libnuvex.so.0")
    add_executable(riffmeta::tool IMPORTED)
    set_target_properties(riffmeta::tool PROPERTIES
        IMPORTED_LOCATION "${PACKAGE_PREFIX_DIR}/bin/riffmeta")
endif()

check_required_components(riffmeta)
