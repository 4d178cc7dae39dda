# Schema of the shared database: the update file parser in ats_shared, the updtool command-line
# tool, and upd.def (code page 1251, scrambled) built beside the programs from upd.sql.
list(APPEND ATS_SHARED_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/UpdateFile.h
    ${CMAKE_CURRENT_LIST_DIR}/UpdateFile.cpp)

add_executable(updtool ${CMAKE_CURRENT_LIST_DIR}/updtool.cpp)
target_link_libraries(updtool PRIVATE ats_settings ats_shared)

set(ATS_UPD_SQL ${CMAKE_CURRENT_LIST_DIR}/upd.sql)
set(ATS_UPD_DEF ${ATS_BIN_DIR}/upd.def)
add_custom_command(OUTPUT ${ATS_UPD_DEF}
    COMMAND updtool scramble --utf8 ${ATS_UPD_SQL} ${ATS_UPD_DEF}
    DEPENDS ${ATS_UPD_SQL} updtool
    COMMENT "Writing the schema update file ${ATS_UPD_DEF}"
    VERBATIM)
add_custom_target(upd_def ALL DEPENDS ${ATS_UPD_DEF})
