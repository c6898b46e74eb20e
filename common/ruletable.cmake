# Sources of the rule-table toolkit, added to cfxcore and cfxui.
target_sources(cfxcore PRIVATE
  ${CMAKE_SOURCE_DIR}/common/RuleTable.h ${CMAKE_SOURCE_DIR}/common/RuleTable.cpp
  ${CMAKE_SOURCE_DIR}/common/RowOperations.h ${CMAKE_SOURCE_DIR}/common/RowOperations.cpp
)
target_sources(cfxui PRIVATE
  ${CMAKE_SOURCE_DIR}/ui/RuleGridModel.h ${CMAKE_SOURCE_DIR}/ui/RuleGridModel.cpp
  ${CMAKE_SOURCE_DIR}/ui/RuleGridDelegate.h ${CMAKE_SOURCE_DIR}/ui/RuleGridDelegate.cpp
  ${CMAKE_SOURCE_DIR}/ui/RuleGridWidget.h ${CMAKE_SOURCE_DIR}/ui/RuleGridWidget.cpp
  ${CMAKE_SOURCE_DIR}/ui/RuleGridActions.h ${CMAKE_SOURCE_DIR}/ui/RuleGridActions.cpp
)
