# Decode speed of the PNG and JPEG readers beside Debian's command-line
# decoders (pngtopnm, djpeg) on the same files.
add_executable(decode_bench ${CMAKE_CURRENT_SOURCE_DIR}/decode_bench.cpp)
target_compile_options(decode_bench PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
target_link_libraries(decode_bench PRIVATE ferro_headless)
