# The module's exports, written once: interface/entry_points.txt lists the
# entry points, one name a line. The ELF version script and the Windows
# module-definition file are generated from it at configure time, and the
# export tests compare the built library's symbol table with the same list.
set(RIFFMETA_ENTRY_POINTS_FILE ${PROJECT_SOURCE_DIR}/interface/entry_points.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RIFFMETA_ENTRY_POINTS_FILE})
file(STRINGS ${RIFFMETA_ENTRY_POINTS_FILE} RIFFMETA_ENTRY_POINTS)
foreach(name IN LISTS RIFFMETA_ENTRY_POINTS)
    if(NOT name MATCHES "^Vw[A-Za-z0-9]+$")
        message(FATAL_ERROR "${RIFFMETA_ENTRY_POINTS_FILE}: '${name}' is not an entry point name")
    endif()
endforeach()
list(LENGTH RIFFMETA_ENTRY_POINTS RIFFMETA_ENTRY_POINT_COUNT)

set(RIFFMETA_VERSION_SCRIPT_NAMES "")
set(RIFFMETA_DEF_NAMES "")
foreach(name IN LISTS RIFFMETA_ENTRY_POINTS)
    string(APPEND RIFFMETA_VERSION_SCRIPT_NAMES "    ${name};\n")
    string(APPEND RIFFMETA_DEF_NAMES "    ${name}\n")
endforeach()

# Written only when the content changes, so an unchanged list relinks nothing.
set(RIFFMETA_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/exports/riffmeta.map)
file(CONFIGURE OUTPUT ${RIFFMETA_VERSION_SCRIPT} CONTENT
"/* Generated from interface/entry_points.txt: the module exports exactly its entry points. */
{
  global:
@RIFFMETA_VERSION_SCRIPT_NAMES@  local:
    *;
};
" @ONLY)
set(RIFFMETA_MODULE_DEFINITION ${PROJECT_BINARY_DIR}/exports/riffmeta.def)
file(CONFIGURE OUTPUT ${RIFFMETA_MODULE_DEFINITION} CONTENT
"; Generated from interface/entry_points.txt: the export table of riffmeta.dll,
; exactly the entry points by their undecorated names.
LIBRARY riffmeta.dll
EXPORTS
@RIFFMETA_DEF_NAMES@" @ONLY)
