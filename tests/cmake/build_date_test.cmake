# The build date and time that the module answers for a SOURCE_DATE_EPOCH:
#   cmake -DSOURCE_DIR=<tree> -P build_date_test.cmake
# Each row: epoch, date, time. Then values the build must refuse.
include(${SOURCE_DIR}/cmake/build_date.cmake)

set(cases
    "0|Jan  1 1970|00:00:00"
    "1699000000|Nov  3 2023|08:26:40"
    "1700000000|Nov 14 2023|22:13:20"
    "951782400|Feb 29 2000|00:00:00"
    "1767225599|Dec 31 2025|23:59:59"
    "253402300799|Dec 31 9999|23:59:59")
foreach(row IN LISTS cases)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 epoch)
    list(GET row 1 expectedDate)
    list(GET row 2 expectedTime)
    riffmeta_build_date(${epoch} date time)
    if(NOT date STREQUAL expectedDate OR NOT time STREQUAL expectedTime)
        message(SEND_ERROR "epoch ${epoch}: '${date}' '${time}', expected '${expectedDate}' '${expectedTime}'")
    endif()
endforeach()

# The caller's SOURCE_DATE_EPOCH is as it was.
set(ENV{SOURCE_DATE_EPOCH} 42)
riffmeta_build_date(1700000000 date time)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "42")
    message(SEND_ERROR "SOURCE_DATE_EPOCH left as '$ENV{SOURCE_DATE_EPOCH}'")
endif()

# Refused, each in a CMake of its own since the refusal ends it.
foreach(epoch "" "-1" "12abc" "1.5" "253402300800")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DEPOCH=${epoch} -DSOURCE_DIR=${SOURCE_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/build_date_refuse.cmake
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(status EQUAL 0 OR NOT errors MATCHES "SOURCE_DATE_EPOCH")
        message(SEND_ERROR "epoch '${epoch}' was not refused with a message naming SOURCE_DATE_EPOCH: ${errors}")
    endif()
endforeach()
