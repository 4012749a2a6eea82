# render_bench: the software renderer against SDL2's software renderer and
# pixman (both only for the comparison; the library uses neither).
pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
if(PIXMAN_FOUND)
  ferro_add_program(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp HEADLESS INTERNAL
    LIBS PkgConfig::SDL2 PkgConfig::PIXMAN)
else()
  message(STATUS "pixman-1 not found: render_bench is not built")
endif()
