# The alarm mail sent after a reconnect to a silent exchange (libcurl's SMTP on a worker thread).
list(APPEND ATS_COLLECTOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AlarmMail.h
    ${CMAKE_CURRENT_LIST_DIR}/AlarmMail.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AlarmMailer.h
    ${CMAKE_CURRENT_LIST_DIR}/AlarmMailer.cpp)
list(APPEND ATS_COLLECTOR_LIBS PkgConfig::CURL)
