# frapack: packs a folder into an FRA archive, or lists one. Built as
# build/frapack.
ferro_add_program(frapack ${CMAKE_CURRENT_LIST_DIR}/frapack.cpp HEADLESS INTERNAL)
