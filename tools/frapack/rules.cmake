# frapack: packs a folder into an FRA archive, or lists one. Built as
# build/frapack.
add_executable(frapack ${CMAKE_CURRENT_LIST_DIR}/frapack.cpp)
target_link_libraries(frapack PRIVATE ferro_headless)
target_compile_options(frapack PRIVATE ${FERRO_WARNINGS})
set_target_properties(frapack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
