# The CAN database reader and the import plan (core); the import window (UI).
target_sources(cfxcore PRIVATE
  ${CMAKE_SOURCE_DIR}/dbc/DbcReader.h ${CMAKE_SOURCE_DIR}/dbc/DbcReader.cpp
  ${CMAKE_SOURCE_DIR}/dbc/ImportPlan.h ${CMAKE_SOURCE_DIR}/dbc/ImportPlan.cpp
)
target_sources(cfxui PRIVATE ${CMAKE_SOURCE_DIR}/dbc/UImportDbc.h ${CMAKE_SOURCE_DIR}/dbc/UImportDbc.cpp)
