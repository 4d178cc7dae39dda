# Locates the Firebird 3 client library, its headers and ib_util, and describes
# the system engine that the private embedded root links to.
find_path(FIREBIRD_INCLUDE_DIR ibase.h REQUIRED)
find_library(FIREBIRD_CLIENT_LIBRARY fbclient REQUIRED)
find_library(FIREBIRD_IB_UTIL_LIBRARY ib_util REQUIRED)

add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES
    IMPORTED_LOCATION ${FIREBIRD_CLIENT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FIREBIRD_INCLUDE_DIR})
add_library(Firebird::ib_util UNKNOWN IMPORTED)
set_target_properties(Firebird::ib_util PROPERTIES
    IMPORTED_LOCATION ${FIREBIRD_IB_UTIL_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${FIREBIRD_INCLUDE_DIR})

# The system engine (Debian's firebird3.0-server-core / firebird3.0-common).
set(FIREBIRD_SYSTEM_ROOT /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/3.0 CACHE PATH
    "Root of the installed Firebird 3 engine")
if(NOT EXISTS ${FIREBIRD_SYSTEM_ROOT}/plugins/libEngine12.so)
    message(FATAL_ERROR "Firebird engine not found under ${FIREBIRD_SYSTEM_ROOT}; run scripts/setup")
endif()

# Private embedded root beside the programs: build/bin/firebird.
set(ATS_FIREBIRD_ROOT ${ATS_BIN_DIR}/firebird)
