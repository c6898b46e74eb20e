# The headless and fleet update (no widgets): device lists, the job of one
# configuration, and the run over the updater engine; `cfxtool update` on top.

add_library(cfxcommission STATIC
  ${CMAKE_SOURCE_DIR}/commission/DeviceList.h ${CMAKE_SOURCE_DIR}/commission/DeviceList.cpp
  ${CMAKE_SOURCE_DIR}/commission/CommissionJob.h ${CMAKE_SOURCE_DIR}/commission/CommissionJob.cpp
  ${CMAKE_SOURCE_DIR}/commission/FleetUpdate.h ${CMAKE_SOURCE_DIR}/commission/FleetUpdate.cpp
)
target_include_directories(cfxcommission PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(cfxcommission PUBLIC cfxupdater cfxcore Qt6::Core Qt6::Network)

target_sources(cfxtool PRIVATE ${CMAKE_SOURCE_DIR}/tools/cfxtool/UpdateCommand.cpp)
target_link_libraries(cfxtool PRIVATE cfxcommission)
