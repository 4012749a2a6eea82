# mix_bench: the sound mixer against SDL2_mixer (which only the bench links).
pkg_check_modules(SDL2_MIXER IMPORTED_TARGET SDL2_mixer)
if(SDL2_MIXER_FOUND)
  add_executable(mix_bench ${CMAKE_CURRENT_SOURCE_DIR}/mix_bench.cpp)
  target_compile_options(mix_bench PRIVATE ${FERRO_WARNINGS})
  target_link_libraries(mix_bench PRIVATE ferro_headless PkgConfig::SDL2_MIXER PkgConfig::SDL2)
  set_target_properties(mix_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()

# The process cost of playing that load in real time on the SDL device.
add_executable(mix_process_bench ${CMAKE_CURRENT_SOURCE_DIR}/mix_process_bench.cpp)
target_compile_options(mix_process_bench PRIVATE ${FERRO_WARNINGS})
target_link_libraries(mix_process_bench PRIVATE ferro)
set_target_properties(mix_process_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
