# Fails unless every file that states the project's version states the one
# project() sets: the Python package (its metadata and __version__), the man
# page's title line and the Debian changelog's upstream part.
#   cmake -DSOURCE_DIR=... -DVERSION=... -P version_test.cmake
set(places
    "python/pyproject.toml|^version = \"([^\"]*)\""
    "python/riffmeta/__init__.py|^__version__ = \"([^\"]*)\""
    "doc/riffmeta.1|^\\.TH RIFFMETA 1 \"[^\"]*\" \"riffmeta ([^\"]*)\""
    "debian/changelog|^riffmeta \\(([^-)]*)-[^)]*\\)")
set(failures "")
foreach(place IN LISTS places)
    string(REPLACE "|" ";" parts "${place}")
    list(GET parts 0 file)
    list(GET parts 1 pattern)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${pattern}")
    if(NOT lines)
        string(APPEND failures "\n  ${file}: no line states a version")
        continue()
    endif()
    list(GET lines 0 line)
    string(REGEX MATCH "${pattern}" match "${line}")
    if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
        string(APPEND failures "\n  ${file}: ${CMAKE_MATCH_1}")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "these files state another version than the project's ${VERSION}:${failures}")
endif()
