list(APPEND ATS_SHARED_WIDGETS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Translator.h
    ${CMAKE_CURRENT_LIST_DIR}/Translator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogButtons.h
    ${CMAKE_CURRENT_LIST_DIR}/DialogButtons.cpp)
