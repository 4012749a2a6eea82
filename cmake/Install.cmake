# Installing the library as a package (CMake config and pkg-config files),
# and the game with its data.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Static libraries carry their dependencies to the program that links them;
# a C program also needs the C++ runtime.
foreach(lib ferro ferro_headless)
  target_link_libraries(${lib} INTERFACE stdc++ m)
endforeach()

install(TARGETS ferro ferro_headless EXPORT FerroTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/ferro.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/lib/platform/headless.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ferro RENAME headless.h)
install(EXPORT FerroTargets NAMESPACE Ferro:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ferro)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/FerroConfig.cmake.in
  ${CMAKE_BINARY_DIR}/FerroConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ferro)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/FerroConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/FerroConfig.cmake ${CMAKE_BINARY_DIR}/FerroConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ferro)

# The .pc files find the prefix from where they lie, so an installed tree
# can be moved.
file(RELATIVE_PATH FERRO_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
set(FERRO_PC_REQUIRES "freetype2 fontconfig libmpg123 vorbisfile vorbis ogg libpng zlib")
set(FERRO_PC_LIBS "-ljpeg -lpthread -lstdc++ -lm")
foreach(variant ferro ferro-headless)
  if(variant STREQUAL "ferro")
    set(FERRO_PC_NAME "Ferro")
    set(FERRO_PC_LIB ferro)
    set(FERRO_PC_EXTRA_REQUIRES "sdl2")
  else()
    set(FERRO_PC_NAME "Ferro (headless)")
    set(FERRO_PC_LIB ferro_headless)
    set(FERRO_PC_EXTRA_REQUIRES "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ferro.pc.in ${CMAKE_BINARY_DIR}/${variant}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${variant}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The game: the program under libexec, its data under share, and a launcher
# in bin that runs it from a per-user folder (so score.dat is writable).
# The game and the tools are optional, so a build of only the libraries
# (--target ferro ferro_headless) installs as a package too.
install(TARGETS floathop RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/floathop OPTIONAL COMPONENT game)
if(EXISTS ${FERRO_DAT_DIR} OR TARGET game_data)
  install(DIRECTORY ${FERRO_DAT_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/floathop/dat OPTIONAL COMPONENT game)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/floathop-launcher.in ${CMAKE_BINARY_DIR}/floathop-launcher @ONLY)
# The launcher goes only where the game went.
install(CODE "
  if(EXISTS \"$<TARGET_FILE:floathop>\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" TYPE PROGRAM
         RENAME floathop FILES \"${CMAKE_BINARY_DIR}/floathop-launcher\")
  endif()" COMPONENT game)
foreach(tool frapack floathop-sim)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
  endif()
endforeach()
