# frame_bench: the game's heaviest play frame (logic, draw pass, present)
# and its resource loading, on the headless back-end. Reads build/dat.
add_executable(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp $<TARGET_OBJECTS:floathop_game>)
set_target_properties(frame_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(frame_bench PRIVATE ${PROJECT_SOURCE_DIR}/game)
target_compile_options(frame_bench PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
target_link_libraries(frame_bench PRIVATE ferro_headless)
