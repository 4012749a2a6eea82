# ferro_add_program(<name> <sources>... [HEADLESS] [GAME] [INTERNAL] [FUZZ]
#                   [OUTPUT_DIR <dir>] [LIBS <targets>...])
#
# Every program of the tree is made here, so all of them get the shared
# warnings and the charset flags (literals become Shift-JIS) and land in
# one place: the top of the build folder unless OUTPUT_DIR names another.
# HEADLESS links the headless back-end instead of SDL; GAME adds the game's
# code and its headers; INTERNAL puts the library's own folders on the
# include path (ferro_internal), for programs that drive its insides on
# purpose; FUZZ makes a libFuzzer target (clang only: the fuzzer's main
# and its instrumentation); LIBS are linked beside the library.
function(ferro_add_program name)
  cmake_parse_arguments(ARG "HEADLESS;GAME;INTERNAL;FUZZ" "OUTPUT_DIR" "LIBS" ${ARGN})
  set(sources ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_GAME)
    list(APPEND sources $<TARGET_OBJECTS:floathop_game>)
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
  if(ARG_GAME)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/game)
  endif()
  if(ARG_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "${name}: fuzz targets need clang (CC=clang CXX=clang++)")
    endif()
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(ARG_INTERNAL)
    target_link_libraries(${name} PRIVATE ferro_internal)
  endif()
  if(ARG_HEADLESS)
    target_link_libraries(${name} PRIVATE ferro_headless ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE ferro ${ARG_LIBS})
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${PROJECT_BINARY_DIR})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
endfunction()
