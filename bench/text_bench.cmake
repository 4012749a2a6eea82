# text_bench: string drawing and measuring against SDL2_ttf (used only for
# the comparison; the library draws text with its own glyph cache).
# `text_bench --picture docs/fonts.png` draws the game's fonts and saves them.
pkg_check_modules(SDL2_TTF IMPORTED_TARGET SDL2_ttf)
if(SDL2_TTF_FOUND)
  add_executable(text_bench ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
  set_target_properties(text_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_options(text_bench PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
  target_link_libraries(text_bench PRIVATE ferro_headless PkgConfig::SDL2 PkgConfig::SDL2_TTF)
else()
  message(STATUS "SDL2_ttf not found: text_bench is not built")
endif()
