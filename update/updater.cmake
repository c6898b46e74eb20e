# The stand-in updater and the device simulator: the boot protocol, the job
# reader, the engine and the simulated device (library), and the two programs.

add_library(cfxupdater STATIC
  ${CMAKE_SOURCE_DIR}/update/UpdateProtocol.h ${CMAKE_SOURCE_DIR}/update/UpdateProtocol.cpp
  ${CMAKE_SOURCE_DIR}/update/UpdateJobReader.h ${CMAKE_SOURCE_DIR}/update/UpdateJobReader.cpp
  ${CMAKE_SOURCE_DIR}/update/UpdaterEngine.h ${CMAKE_SOURCE_DIR}/update/UpdaterEngine.cpp
  ${CMAKE_SOURCE_DIR}/update/DeviceSimulator.h ${CMAKE_SOURCE_DIR}/update/DeviceSimulator.cpp
)
target_include_directories(cfxupdater PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(cfxupdater PUBLIC cfxcore Qt6::Core Qt6::Network pugixml::pugixml)

add_executable(Ethernet_Update WIN32
  ${CMAKE_SOURCE_DIR}/tools/updater/main.cpp
  ${CMAKE_SOURCE_DIR}/tools/updater/UpdaterWindow.h ${CMAKE_SOURCE_DIR}/tools/updater/UpdaterWindow.cpp
)
target_link_libraries(Ethernet_Update PRIVATE cfxupdater cfxui Qt6::Widgets)

add_executable(gwsim ${CMAKE_SOURCE_DIR}/tools/gwsim/main.cpp)
target_link_libraries(gwsim PRIVATE cfxupdater)
