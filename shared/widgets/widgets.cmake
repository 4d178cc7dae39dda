list(APPEND ATS_SHARED_WIDGETS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Translator.h
    ${CMAKE_CURRENT_LIST_DIR}/Translator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogButtons.h
    ${CMAKE_CURRENT_LIST_DIR}/DialogButtons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BoxText.h
    ${CMAKE_CURRENT_LIST_DIR}/BoxText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoginDialog.h
    ${CMAKE_CURRENT_LIST_DIR}/LoginDialog.cpp)
