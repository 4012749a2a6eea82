# Debian packages, made by `cpack -G DEB` in the build folder:
#   floathop      the game: program, launcher, data, desktop entry, icons,
#                 AppStream metadata and the manual page floathop(6)
#   libferro-dev  the library for developers: static libraries, header,
#                 CMake and pkg-config files, the packer and the simulator
# Everything installed without a component belongs to the developers'
# package (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME).

set(FLOATHOP_APP_ID io.ferro.floathop)
set(DIST_DIR ${PROJECT_SOURCE_DIR}/dist)

# Icons at the usual sizes, rendered from the game's SVG art.
if(Python3_Interpreter_FOUND AND RSVG_CONVERT)
  set(ICON_DIR ${CMAKE_BINARY_DIR}/icons)
  set(ICON_SVG ${ICON_DIR}/${FLOATHOP_APP_ID}.svg)
  set(icon_outputs ${ICON_SVG})
  set(icon_commands COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/assets/make_images.py --icon ${ICON_SVG})
  foreach(size 16 24 32 48 64 128 256)
    set(png ${ICON_DIR}/${size}x${size}/apps/${FLOATHOP_APP_ID}.png)
    list(APPEND icon_commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ICON_DIR}/${size}x${size}/apps
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ICON_SVG})
    list(APPEND icon_outputs ${png})
  endforeach()
  add_custom_command(OUTPUT ${icon_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ICON_DIR}
    ${icon_commands}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/make_images.py
    COMMENT "Rendering the icons")
  add_custom_target(icons ALL DEPENDS ${icon_outputs})
  install(DIRECTORY ${ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT game
    FILES_MATCHING PATTERN "*.png")
  install(FILES ${ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
endif()

# The manual page, compressed as Debian keeps them.
set(MAN_PAGE ${CMAKE_BINARY_DIR}/floathop.6.gz)
add_custom_command(OUTPUT ${MAN_PAGE}
  COMMAND gzip -9 -n -c ${DIST_DIR}/floathop.6 > ${MAN_PAGE}
  DEPENDS ${DIST_DIR}/floathop.6
  COMMENT "Compressing the manual page")
add_custom_target(man_page ALL DEPENDS ${MAN_PAGE})
install(FILES ${MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${DIST_DIR}/${FLOATHOP_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${DIST_DIR}/${FLOATHOP_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME floathop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Ferro developers")
set(CPACK_PACKAGE_CONTACT "The Ferro developers <ferro@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME floathop)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The game draws its texts with a Japanese Gothic font found by fontconfig.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-vlgothic")
set(CPACK_COMPONENT_GAME_DESCRIPTION "bullet-dodging game with a girl under a balloon
 Keep the balloon girl in the sky and graze the boss's volleys for points.
 Every game is recorded and can be watched again; keys, pad buttons, volume
 and the screen are set in ~/.config/floathop/settings.ini.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libferro-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libsdl2-dev, libfreetype-dev, libfontconfig-dev, libpng-dev, libjpeg-dev, zlib1g-dev, libogg-dev, libvorbis-dev, libmpg123-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "2D game library Ferro (development files)
 Static libraries (SDL2 and headless back-ends), the C header ferro.h, CMake
 and pkg-config files, the archive packer frapack and the game's simulator.")

include(CPack)
