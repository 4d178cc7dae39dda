# Lays out the relocatable private Firebird root used by the embedded engine.
# Called at build time with -DSYSTEM_ROOT=<engine root> -DROOT=<bin/firebird> -DUDF=<ringudf.so>
# -DUDR=<ringudr.so>.
# plugins was once a link to the engine's own folder: it is a folder of links now, beside our UDR module.
if(IS_SYMLINK ${ROOT}/plugins)
    file(REMOVE ${ROOT}/plugins)
endif()
file(MAKE_DIRECTORY ${ROOT} ${ROOT}/intl ${ROOT}/UDF ${ROOT}/plugins/udr)

file(GLOB engine_plugins RELATIVE ${SYSTEM_ROOT}/plugins ${SYSTEM_ROOT}/plugins/*)
foreach(entry ${engine_plugins})
    if(NOT entry STREQUAL "udr" AND NOT IS_SYMLINK ${ROOT}/plugins/${entry})
        file(REMOVE_RECURSE ${ROOT}/plugins/${entry})
        file(CREATE_LINK ${SYSTEM_ROOT}/plugins/${entry} ${ROOT}/plugins/${entry} SYMBOLIC)
    endif()
endforeach()
# The engine's UDR plugin loads its modules from the folder plugins.conf names: our plugins/udr,
# where the compiled sp_select_log lies.
file(COPY_FILE ${UDR} ${ROOT}/plugins/udr/libringudr.so ONLY_IF_DIFFERENT)
if(IS_SYMLINK ${ROOT}/plugins.conf)
    file(REMOVE ${ROOT}/plugins.conf)
endif()
file(CONFIGURE OUTPUT ${ROOT}/plugins.conf CONTENT
"# Plugins of the private root (written by the build).
Plugin = UDR {
\tModule = $(dir_plugins)/udr_engine
\tConfig = UDR_config
}

Config = UDR_config {
\tpath = $(this)/plugins/udr
}
" @ONLY)

foreach(entry lib firebird.msg)
    if(NOT IS_SYMLINK ${ROOT}/${entry})
        file(REMOVE_RECURSE ${ROOT}/${entry})
        file(CREATE_LINK ${SYSTEM_ROOT}/${entry} ${ROOT}/${entry} SYMBOLIC)
    endif()
endforeach()

# The character-set module must be a real file in the root: loaded through a
# link, the engine does not find WIN1251.
file(COPY_FILE ${SYSTEM_ROOT}/intl/libfbintl.so ${ROOT}/intl/libfbintl.so ONLY_IF_DIFFERENT)
file(READ ${SYSTEM_ROOT}/intl/fbintl.conf intl_conf)
file(CONFIGURE OUTPUT ${ROOT}/intl/fbintl.conf CONTENT "${intl_conf}" @ONLY)

file(COPY_FILE ${UDF} ${ROOT}/UDF/ringudf.so ONLY_IF_DIFFERENT)

# $(this) keeps the UDF folder relative to this file wherever the root is moved.
# SuperClassic lets the collector, the client and isql-fb/gbak share one
# database file and see each other's events. BugcheckAbort spares every legacy UDF
# call (two per priced call) the engine's signal-handler set-up of about 17 system
# calls; a crash inside a UDF then ends the process instead of failing the statement.
# Our library is small, pure and fuzzed, and the collector's unit restarts on failure.
file(CONFIGURE OUTPUT ${ROOT}/firebird.conf CONTENT
"# Private root of the embedded Firebird engine (written by the build).
UdfAccess = Restrict $(this)/UDF
ServerMode = SuperClassic
BugcheckAbort = 1
" @ONLY)
