# The real files that the tests read: make_real.sh writes them with real
# writers into the build folder, at build time, because the hardening tests
# name a test case after each file when GoogleTest lists them after the
# build. Written again when the script changes; a test program that reads
# them depends on riffmeta_real_corpus.
set(RIFFMETA_REAL_CORPUS_DIR ${CMAKE_BINARY_DIR}/real-corpus)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/real-corpus.stamp
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_real.sh ${RIFFMETA_REAL_CORPUS_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/real-corpus.stamp
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_real.sh
    COMMENT "Writing the real corpus with ffmpeg and sox"
    VERBATIM)
add_custom_target(riffmeta_real_corpus ALL DEPENDS ${CMAKE_BINARY_DIR}/real-corpus.stamp)

# A folder of further real files (other writers' files, a collection of your
# own) that one host test, the fuzz seeds and the valgrind and Windows checks
# also read when it is there; empty for none. The environment variable of
# the same name, when set, wins at every configure, so that the scripts and
# the tests name the same folder; otherwise the shared corpus beside the
# checkout when present. Whether the folder exists is asked at test time.
cmake_path(SET riffmeta_extra_default NORMALIZE ${PROJECT_SOURCE_DIR}/../shared/corpus/real)
if(NOT IS_DIRECTORY ${riffmeta_extra_default})
    set(riffmeta_extra_default "")
endif()
set(RIFFMETA_EXTRA_CORPUS "${riffmeta_extra_default}" CACHE PATH
    "A folder of further real WAVE and AVI files for the tests (empty: none)")
if(DEFINED ENV{RIFFMETA_EXTRA_CORPUS})
    set(RIFFMETA_EXTRA_CORPUS "$ENV{RIFFMETA_EXTRA_CORPUS}" CACHE PATH
        "A folder of further real WAVE and AVI files for the tests (empty: none)" FORCE)
endif()
if(RIFFMETA_EXTRA_CORPUS STREQUAL "" OR NOT IS_DIRECTORY "${RIFFMETA_EXTRA_CORPUS}")
    message(STATUS "Extra corpus not present (RIFFMETA_EXTRA_CORPUS='${RIFFMETA_EXTRA_CORPUS}'): its test is skipped")
else()
    message(STATUS "Extra corpus: ${RIFFMETA_EXTRA_CORPUS}")
endif()

# Files of each codec, container and tag block that real writers make
# (make_writers.sh), for the oracle tests that hold riffmeta's fields
# against ffprobe, MediaInfo and exiftool. Their own folder: the tests of
# the real corpus above expect its files and no more. Only where the tool
# is built: the tests run it.
if(NOT TARGET riffmeta_tool)
    return()
endif()
set(RIFFMETA_WRITERS_CORPUS_DIR ${CMAKE_BINARY_DIR}/writers-corpus)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/writers-corpus.stamp
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_writers.sh ${RIFFMETA_WRITERS_CORPUS_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/writers-corpus.stamp
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_writers.sh ${CMAKE_CURRENT_LIST_DIR}/riff_edit.py
    COMMENT "Writing the writers corpus with ffmpeg, sox and mutagen"
    VERBATIM)
add_custom_target(riffmeta_writers_corpus ALL DEPENDS ${CMAKE_BINARY_DIR}/writers-corpus.stamp)
