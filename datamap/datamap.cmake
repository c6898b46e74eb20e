# The data-array map and its integrity rules (core); its picture and the
# commissioning report (cfxreport: QtGui, no widgets); its window (UI).
target_sources(cfxcore PRIVATE
  ${CMAKE_SOURCE_DIR}/datamap/DataMap.h ${CMAKE_SOURCE_DIR}/datamap/DataMap.cpp
)

add_library(cfxreport STATIC
  ${CMAKE_SOURCE_DIR}/datamap/MapPicture.h ${CMAKE_SOURCE_DIR}/datamap/MapPicture.cpp
  ${CMAKE_SOURCE_DIR}/datamap/Report.h ${CMAKE_SOURCE_DIR}/datamap/Report.cpp
)
target_link_libraries(cfxreport PUBLIC cfxcore Qt6::Gui)

find_package(Qt6 REQUIRED COMPONENTS Svg)
target_sources(cfxui PRIVATE
  ${CMAKE_SOURCE_DIR}/datamap/DataMapWindow.h ${CMAKE_SOURCE_DIR}/datamap/DataMapWindow.cpp
  ${CMAKE_SOURCE_DIR}/datamap/UpdateWarnings.h ${CMAKE_SOURCE_DIR}/datamap/UpdateWarnings.cpp
)
target_link_libraries(cfxui PUBLIC cfxreport Qt6::Svg)

# cfxtool map and report; only report runs on QtGui, for the PDF.
target_sources(cfxtool PRIVATE
  ${CMAKE_SOURCE_DIR}/tools/cfxtool/MapCommand.cpp
  ${CMAKE_SOURCE_DIR}/tools/cfxtool/ReportCommand.cpp
)
target_link_libraries(cfxtool PRIVATE cfxreport)
