# The data-array map and its integrity rules (core), and its window (UI).
target_sources(cfxcore PRIVATE
  ${CMAKE_SOURCE_DIR}/datamap/DataMap.h ${CMAKE_SOURCE_DIR}/datamap/DataMap.cpp
)
