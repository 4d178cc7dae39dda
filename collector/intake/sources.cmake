# Intake: live chunks into lines, the three panes, file imports, the import folder, the store.
list(APPEND ATS_COLLECTOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CallLogStore.h
    ${CMAKE_CURRENT_LIST_DIR}/CallLogStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeadlessImport.h
    ${CMAKE_CURRENT_LIST_DIR}/HeadlessImport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImportLineReader.h
    ${CMAKE_CURRENT_LIST_DIR}/ImportLineReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Intake.h
    ${CMAKE_CURRENT_LIST_DIR}/Intake.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IntakeLink.h
    ${CMAKE_CURRENT_LIST_DIR}/IntakeLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IntakeStore.h
    ${CMAKE_CURRENT_LIST_DIR}/LinePane.h
    ${CMAKE_CURRENT_LIST_DIR}/LinePane.cpp
)
