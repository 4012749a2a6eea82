# render_bench: the software renderer against SDL2's software renderer and
# pixman (both only for the comparison; the library uses neither).
pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
if(PIXMAN_FOUND)
  add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
  set_target_properties(render_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_compile_options(render_bench PRIVATE ${FERRO_WARNINGS})
  target_link_libraries(render_bench PRIVATE ferro_headless PkgConfig::SDL2 PkgConfig::PIXMAN)
else()
  message(STATUS "pixman-1 not found: render_bench is not built")
endif()
