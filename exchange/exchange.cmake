# CSV exchange, clipboard blocks and find (core), and their cfxtool commands.
target_sources(cfxcore PRIVATE
  ${CMAKE_SOURCE_DIR}/exchange/Csv.h ${CMAKE_SOURCE_DIR}/exchange/Csv.cpp
  ${CMAKE_SOURCE_DIR}/exchange/TableExchange.h ${CMAKE_SOURCE_DIR}/exchange/TableExchange.cpp
  ${CMAKE_SOURCE_DIR}/exchange/CellBlock.h ${CMAKE_SOURCE_DIR}/exchange/CellBlock.cpp
  ${CMAKE_SOURCE_DIR}/exchange/TableFind.h ${CMAKE_SOURCE_DIR}/exchange/TableFind.cpp
)
target_sources(cfxtool PRIVATE ${CMAKE_SOURCE_DIR}/tools/cfxtool/CsvCommands.cpp)
target_sources(cfxui PRIVATE
  ${CMAKE_SOURCE_DIR}/ui/UndoHistory.h ${CMAKE_SOURCE_DIR}/ui/UndoHistory.cpp
  ${CMAKE_SOURCE_DIR}/ui/FormHistory.h ${CMAKE_SOURCE_DIR}/ui/FormHistory.cpp
  ${CMAKE_SOURCE_DIR}/ui/GridHistory.h ${CMAKE_SOURCE_DIR}/ui/GridHistory.cpp
  ${CMAKE_SOURCE_DIR}/ui/GridClipboard.h ${CMAKE_SOURCE_DIR}/ui/GridClipboard.cpp
  ${CMAKE_SOURCE_DIR}/editors/TableTools.h ${CMAKE_SOURCE_DIR}/editors/TableTools.cpp
)
