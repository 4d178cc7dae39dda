# The database access layer over the Firebird client library's object interface.
# EventListener is a QObject.
list(APPEND ATS_SHARED_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DbError.h
    ${CMAKE_CURRENT_LIST_DIR}/FirebirdRoot.h
    ${CMAKE_CURRENT_LIST_DIR}/FirebirdRoot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FirebirdApi.h
    ${CMAKE_CURRENT_LIST_DIR}/FirebirdApi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DateTime.h
    ${CMAKE_CURRENT_LIST_DIR}/DateTime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Connection.h
    ${CMAKE_CURRENT_LIST_DIR}/Connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Transaction.h
    ${CMAKE_CURRENT_LIST_DIR}/Transaction.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Row.h
    ${CMAKE_CURRENT_LIST_DIR}/Row.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Statement.h
    ${CMAKE_CURRENT_LIST_DIR}/Statement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Generators.h
    ${CMAKE_CURRENT_LIST_DIR}/Generators.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Script.h
    ${CMAKE_CURRENT_LIST_DIR}/Script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EventListener.h
    ${CMAKE_CURRENT_LIST_DIR}/EventListener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BackupService.h
    ${CMAKE_CURRENT_LIST_DIR}/BackupService.cpp)
