# Installs the build into a fresh folder and checks that it is a complete
# portable installation. Run as: cmake -DBUILD=<build dir> -DPREFIX=<folder> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
foreach(entry Marquetor cfxtool portable LANGUAGE/English.lng LANGUAGE/Italiano.lng LANGUAGE/Deutsch.lng
              LANGUAGE/DefaultFlag.bmp LANGUAGE/Italiano.bmp MASTER PROJECTS Marquetor.desktop Marquetor.png)
  if(NOT EXISTS "${PREFIX}/${entry}")
    message(FATAL_ERROR "missing from the installation: ${entry}")
  endif()
endforeach()
file(GLOB projects "${PREFIX}/PROJECTS/*")
if(projects)
  message(FATAL_ERROR "PROJECTS is not empty: ${projects}")
endif()
message(STATUS "installation complete in ${PREFIX}")
