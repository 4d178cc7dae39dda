list(APPEND ATS_SHARED_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ErrorTranslation.h
    ${CMAKE_CURRENT_LIST_DIR}/ErrorTranslation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConnectFailure.h
    ${CMAKE_CURRENT_LIST_DIR}/ConnectFailure.cpp)
