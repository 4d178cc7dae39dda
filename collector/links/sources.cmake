# The live links to the exchange: the Telnet session, the serial port and the manager around them.
list(APPEND ATS_COLLECTOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Link.h
    ${CMAKE_CURRENT_LIST_DIR}/LinkSettings.h
    ${CMAKE_CURRENT_LIST_DIR}/LinkSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TelnetLink.h
    ${CMAKE_CURRENT_LIST_DIR}/TelnetLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialLink.h
    ${CMAKE_CURRENT_LIST_DIR}/SerialLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinkManager.h
    ${CMAKE_CURRENT_LIST_DIR}/LinkManager.cpp)
list(APPEND ATS_COLLECTOR_LIBS Qt6::Network Qt6::SerialPort PkgConfig::TELNET)
