# text_bench: string drawing and measuring against SDL2_ttf (used only for
# the comparison; the library draws text with its own glyph cache).
# `text_bench --picture docs/fonts.png` draws the game's fonts and saves them.
pkg_check_modules(SDL2_TTF IMPORTED_TARGET SDL2_ttf)
if(SDL2_TTF_FOUND)
  ferro_add_program(text_bench ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp HEADLESS INTERNAL
    LIBS PkgConfig::SDL2 PkgConfig::SDL2_TTF)
else()
  message(STATUS "SDL2_ttf not found: text_bench is not built")
endif()
