# The game's data folder, generated from assets/ at build time into
# ${CMAKE_BINARY_DIR}/dat (pictures drawn as SVG and rendered by
# rsvg-convert, sounds synthesised, the play music encoded by lame), and
# packed into ${CMAKE_BINARY_DIR}/dat.FRA when the packer is built.

find_package(Python3 COMPONENTS Interpreter)
find_program(RSVG_CONVERT rsvg-convert)
find_program(LAME lame)

set(FERRO_DAT_DIR ${CMAKE_BINARY_DIR}/dat)
if(NOT Python3_Interpreter_FOUND OR NOT RSVG_CONVERT OR NOT LAME)
  message(WARNING "python3, rsvg-convert or lame missing: the game's data is not generated (scripts/setup.sh installs them)")
  return()
endif()

set(ASSET_DIR ${PROJECT_SOURCE_DIR}/assets)
set(IMG_STAMP ${CMAKE_BINARY_DIR}/assets/images.stamp)
set(SE_STAMP ${CMAKE_BINARY_DIR}/assets/effects.stamp)
set(MUSIC_STAMP ${CMAKE_BINARY_DIR}/assets/music.stamp)

add_custom_command(OUTPUT ${IMG_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${ASSET_DIR}/make_images.py ${FERRO_DAT_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${IMG_STAMP}
  DEPENDS ${ASSET_DIR}/make_images.py
  COMMENT "Drawing the game's pictures")
add_custom_command(OUTPUT ${SE_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${ASSET_DIR}/make_sounds.py ${FERRO_DAT_DIR} se
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FERRO_DAT_DIR}/csv
  COMMAND ${CMAKE_COMMAND} -E copy ${ASSET_DIR}/csv/storyH0.csv ${FERRO_DAT_DIR}/csv/storyH0.csv
  COMMAND ${CMAKE_COMMAND} -E touch ${SE_STAMP}
  DEPENDS ${ASSET_DIR}/make_sounds.py ${ASSET_DIR}/csv/storyH0.csv
  COMMENT "Synthesising the sound effects")
add_custom_command(OUTPUT ${MUSIC_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${ASSET_DIR}/make_sounds.py ${FERRO_DAT_DIR} music
  COMMAND ${LAME} --quiet -b 128 ${FERRO_DAT_DIR}/music/bgm.wav ${FERRO_DAT_DIR}/music/bgm.mp3
  COMMAND ${CMAKE_COMMAND} -E rm -f ${FERRO_DAT_DIR}/music/bgm.wav
  COMMAND ${CMAKE_COMMAND} -E touch ${MUSIC_STAMP}
  DEPENDS ${ASSET_DIR}/make_sounds.py
  COMMENT "Synthesising the music (takes a minute)")

set(GAME_DATA_OUTPUTS ${IMG_STAMP} ${SE_STAMP} ${MUSIC_STAMP})
if(TARGET frapack)
  set(FRA ${CMAKE_BINARY_DIR}/dat.FRA)
  add_custom_command(OUTPUT ${FRA}
    COMMAND $<TARGET_FILE:frapack> ${FERRO_DAT_DIR} ${FRA}
    DEPENDS frapack ${IMG_STAMP} ${SE_STAMP} ${MUSIC_STAMP}
    COMMENT "Packing dat.FRA")
  list(APPEND GAME_DATA_OUTPUTS ${FRA})
endif()
add_custom_target(game_data ALL DEPENDS ${GAME_DATA_OUTPUTS})
