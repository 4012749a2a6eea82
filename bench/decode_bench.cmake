# Decode speed of the PNG and JPEG readers beside Debian's command-line
# decoders (pngtopnm, djpeg) on the same files.
ferro_add_program(decode_bench ${CMAKE_CURRENT_SOURCE_DIR}/decode_bench.cpp HEADLESS INTERNAL)
