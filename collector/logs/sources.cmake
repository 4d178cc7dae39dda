# Text logs of the collector: ats log, bad-lines log, service log, raw capture and parser diagnostics.
list(APPEND ATS_COLLECTOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LogFile.h
    ${CMAKE_CURRENT_LIST_DIR}/LogFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogClock.h
    ${CMAKE_CURRENT_LIST_DIR}/LogClock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogSettings.h
    ${CMAKE_CURRENT_LIST_DIR}/ServiceLog.h
    ${CMAKE_CURRENT_LIST_DIR}/ServiceLog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextLogs.h
    ${CMAKE_CURRENT_LIST_DIR}/TextLogs.cpp)
