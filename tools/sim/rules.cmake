# floathop-sim: the game's own loop on the headless back-end, driven by a
# script, writing a trace. Built as build/floathop-sim.
ferro_add_program(floathop-sim ${CMAKE_CURRENT_LIST_DIR}/sim.cpp ${CMAKE_CURRENT_LIST_DIR}/script.cpp HEADLESS GAME
  INTERNAL LIBS ferro_testing)
target_include_directories(floathop-sim PRIVATE ${CMAKE_CURRENT_LIST_DIR})
