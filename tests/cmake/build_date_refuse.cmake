# One value for build_date_test.cmake that must end in an error.
include(${SOURCE_DIR}/cmake/build_date.cmake)
riffmeta_build_date("${EPOCH}" date time)
message("accepted '${EPOCH}': '${date}' '${time}'")
