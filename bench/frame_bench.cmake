# frame_bench: the game's heaviest play frame (logic, draw pass, present)
# and its resource loading, on the headless back-end. Reads build/dat.
ferro_add_program(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp HEADLESS GAME INTERNAL)
