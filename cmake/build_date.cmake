# riffmeta_build_date(EPOCH DATE_VAR TIME_VAR): the build date and time that
# the module's information queries answer, for a SOURCE_DATE_EPOCH value, in
# the compiler's __DATE__ and __TIME__ formats ("Nov  3 2023", "08:26:40"),
# in UTC as reproducible builds read the epoch. Stops with an error for a
# value that is not a count of seconds or lies past the year 9999.
function(riffmeta_build_date epoch date_var time_var)
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds since 1970")
    endif()
    # string(TIMESTAMP) formats only the current time or SOURCE_DATE_EPOCH's.
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    string(TIMESTAMP parts "%Y %m %d %H:%M:%S" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    if(NOT parts MATCHES "^([0-9][0-9][0-9][0-9]) ([0-9][0-9]) ([0-9][0-9]) ([0-9:]+)$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH ${epoch} gives '${parts}', not a date of years 1970 to 9999")
    endif()
    set(year ${CMAKE_MATCH_1})
    set(month ${CMAKE_MATCH_2})
    set(day ${CMAKE_MATCH_3})
    set(time ${CMAKE_MATCH_4})
    # English month names whatever the locale, and a blank before a one-digit day.
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR index "${month} - 1")
    list(GET months ${index} monthName)
    string(REGEX REPLACE "^0" " " day "${day}")
    set(${date_var} "${monthName} ${day} ${year}" PARENT_SCOPE)
    set(${time_var} "${time}" PARENT_SCOPE)
endfunction()
