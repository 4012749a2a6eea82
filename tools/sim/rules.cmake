# floathop-sim: the game's own loop on the headless back-end, driven by a
# script, writing a trace. Built as build/floathop-sim.
add_executable(floathop-sim
  ${CMAKE_CURRENT_LIST_DIR}/sim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script.cpp
  $<TARGET_OBJECTS:floathop_game>)
target_include_directories(floathop-sim PRIVATE ${PROJECT_SOURCE_DIR}/game ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(floathop-sim PRIVATE ${FERRO_WARNINGS})
target_link_libraries(floathop-sim PRIVATE ferro_headless)
set_target_properties(floathop-sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
