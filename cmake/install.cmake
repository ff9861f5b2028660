# Install rules: the module with its SONAME, the platform libraries it needs at
# run time, the tool, the public headers, a relocatable CMake package, a
# pkg-config file and the man page. Every installed file finds the others
# relative to itself, so the tree works from whatever prefix it lands in.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RIFFMETA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/riffmeta
    CACHE STRING "Where the CMake package of riffmeta is installed, relative to the prefix")

# libriffmeta.so.<major> -> libriffmeta.so.<version>, and the same for the
# platform libraries installed beside it; the PE image version on Windows.
# The entry points' ABI is the host's, so the major number moves only if that
# does.
set(RIFFMETA_RUNTIME_TARGETS riffmeta nuvex)
if(TARGET procheap AND NOT WIN32)
    list(APPEND RIFFMETA_RUNTIME_TARGETS procheap)
endif()
set_target_properties(${RIFFMETA_RUNTIME_TARGETS} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
)

install(TARGETS ${RIFFMETA_RUNTIME_TARGETS}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
)

# The tool, when the host folder defines it (its runpath is set there).
if(TARGET riffmeta_tool)
    install(TARGETS riffmeta_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/doc/riffmeta.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/riffmeta-json.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
endif()

# The host library's C interface (riffmeta_host.h), beside the module it
# loads by default.
if(TARGET riffmeta_host_api)
    install(TARGETS riffmeta_host_api LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The public headers: include/riffmeta/ installed as it stands, so a host
# writes #include <riffmeta/riffmeta.h> against the source and installed trees
# alike.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/riffmeta DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# ---- CMake package ----------------------------------------------------------
# Written by hand rather than exported: the build targets carry source-tree
# include paths, and a host needs imported targets for loading by path as well
# as for linking. The file names come from the targets at generate time.
set(RIFFMETA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
# DLLs go to bin/ beside the programs that load them, import libraries to lib/.
set(RIFFMETA_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
    set(RIFFMETA_MODULE_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
    set(RIFFMETA_PACKAGE_LINK_NAMES
        "    set_target_properties(riffmeta::riffmeta PROPERTIES IMPORTED_IMPLIB \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_LINKER_FILE_NAME:riffmeta>\")\n"
        "    set_target_properties(riffmeta::nuvex PROPERTIES IMPORTED_IMPLIB \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_LINKER_FILE_NAME:nuvex>\")")
else()
    set(RIFFMETA_PACKAGE_LINK_NAMES
        "    set_target_properties(riffmeta::riffmeta PROPERTIES IMPORTED_SONAME \"$<TARGET_SONAME_FILE_NAME:riffmeta>\")\n"
        "    set_target_properties(riffmeta::nuvex PROPERTIES IMPORTED_SONAME \"$<TARGET_SONAME_FILE_NAME:nuvex>\")")
endif()
string(CONCAT RIFFMETA_PACKAGE_LINK_NAMES ${RIFFMETA_PACKAGE_LINK_NAMES})
set(RIFFMETA_PACKAGE_TOOL "")
if(TARGET riffmeta_tool)
    string(CONCAT RIFFMETA_PACKAGE_TOOL
        "    add_executable(riffmeta::tool IMPORTED)\n"
        "    set_target_properties(riffmeta::tool PROPERTIES\n"
        "        IMPORTED_LOCATION \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:riffmeta_tool>\")\n")
endif()
set(RIFFMETA_PACKAGE_HOST "")
if(TARGET riffmeta_host_api)
    string(CONCAT RIFFMETA_PACKAGE_HOST
        "    add_library(riffmeta::host SHARED IMPORTED)\n"
        "    set_target_properties(riffmeta::host PROPERTIES\n"
        "        IMPORTED_LOCATION \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:riffmeta_host_api>\"\n"
        "        IMPORTED_SONAME \"$<TARGET_SONAME_FILE_NAME:riffmeta_host_api>\"\n"
        "        INTERFACE_LINK_LIBRARIES riffmeta::headers)\n")
endif()
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/riffmetaConfig.cmake.in
    ${RIFFMETA_PACKAGE_DIR}/riffmetaConfig.cmake.configured
    INSTALL_DESTINATION ${RIFFMETA_INSTALL_CMAKEDIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR RIFFMETA_MODULE_INSTALL_DIR
)
file(GENERATE
    OUTPUT ${RIFFMETA_PACKAGE_DIR}/riffmetaConfig.cmake
    INPUT ${RIFFMETA_PACKAGE_DIR}/riffmetaConfig.cmake.configured
)
write_basic_package_version_file(
    ${RIFFMETA_PACKAGE_DIR}/riffmetaConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion
)
install(FILES
    ${RIFFMETA_PACKAGE_DIR}/riffmetaConfig.cmake
    ${RIFFMETA_PACKAGE_DIR}/riffmetaConfigVersion.cmake
    DESTINATION ${RIFFMETA_INSTALL_CMAKEDIR}
)

# ---- pkg-config ---------------------------------------------------------------
# The prefix is found from the .pc file's own folder, so the tree can move.
file(RELATIVE_PATH RIFFMETA_PC_TO_PREFIX
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" RIFFMETA_PC_TO_PREFIX "${RIFFMETA_PC_TO_PREFIX}")
if(RIFFMETA_PC_TO_PREFIX STREQUAL "")
    set(RIFFMETA_PC_TO_PREFIX ".")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/riffmeta.pc.in ${RIFFMETA_PACKAGE_DIR}/riffmeta.pc.configured @ONLY)
file(GENERATE
    OUTPUT ${RIFFMETA_PACKAGE_DIR}/riffmeta.pc
    INPUT ${RIFFMETA_PACKAGE_DIR}/riffmeta.pc.configured
)
install(FILES ${RIFFMETA_PACKAGE_DIR}/riffmeta.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The host library's C interface has a file of its own, since a program links
# it (-lriffmeta_host) where a host of the module loads the module by path.
if(TARGET riffmeta_host_api)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/riffmeta-host.pc.in ${RIFFMETA_PACKAGE_DIR}/riffmeta-host.pc @ONLY)
    install(FILES ${RIFFMETA_PACKAGE_DIR}/riffmeta-host.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
