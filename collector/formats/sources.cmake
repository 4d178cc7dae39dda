# Exchange line parser frame and the format family units.
list(APPEND ATS_COLLECTOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AtsLineParser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DateTimeRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormatContext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommonOutcomes.h
    ${CMAKE_CURRENT_LIST_DIR}/CommonOutcomes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormatTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LineText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QiFileWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PanasonicFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SamsungFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SiemensFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DefinityLucentFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NortelFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FieldReaders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EricssonFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CoralFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OtherFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LgFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KxTd500DbsFormats.cpp
)
