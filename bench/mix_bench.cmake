# mix_bench: the sound mixer against SDL2_mixer (which only the bench links).
pkg_check_modules(SDL2_MIXER IMPORTED_TARGET SDL2_mixer)
if(SDL2_MIXER_FOUND)
  ferro_add_program(mix_bench ${CMAKE_CURRENT_SOURCE_DIR}/mix_bench.cpp HEADLESS INTERNAL
    LIBS PkgConfig::SDL2_MIXER PkgConfig::SDL2)
endif()

# The process cost of playing that load in real time on the SDL device.
ferro_add_program(mix_process_bench ${CMAKE_CURRENT_SOURCE_DIR}/mix_process_bench.cpp INTERNAL)
