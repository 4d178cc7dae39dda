# Mail through libcurl's SMTP: the session and the KOI8-R message pieces both programs send.
list(APPEND ATS_SHARED_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SmtpMail.h
    ${CMAKE_CURRENT_LIST_DIR}/SmtpMail.cpp)
list(APPEND ATS_SHARED_LIBS PkgConfig::CURL)
