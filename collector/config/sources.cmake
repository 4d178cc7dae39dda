# The collector's configuration: its ini file, the settings row, the number lists and the logic of
# the settings dialog.
list(APPEND ATS_COLLECTOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CollectorConfig.h
    ${CMAKE_CURRENT_LIST_DIR}/CollectorConfig.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramSettingsRow.h
    ${CMAKE_CURRENT_LIST_DIR}/ProgramSettingsRow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialNumberLists.h
    ${CMAKE_CURRENT_LIST_DIR}/DialNumberLists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialNumberListModel.h
    ${CMAKE_CURRENT_LIST_DIR}/DialNumberListModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogModel.h
    ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogModel.cpp)
