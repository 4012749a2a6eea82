# --- The library ------------------------------------------------------------
# Everything but the platform back-end is compiled once into ferro_common;
# ferro (SDL2) and ferro_headless differ only in lib/platform/<backend>.

file(GLOB FERRO_COMMON_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/lib/core/*.cpp
  ${PROJECT_SOURCE_DIR}/lib/graphics/*.cpp
  ${PROJECT_SOURCE_DIR}/lib/sound/*.cpp
  ${PROJECT_SOURCE_DIR}/lib/runtime/*.cpp
  ${PROJECT_SOURCE_DIR}/lib/platform/common/*.cpp)
# Each architecture compiles only its own vector span loops (the sources
# guard themselves too).
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(FILTER FERRO_COMMON_SOURCES EXCLUDE REGEX "/raster_(sse2|sse41|avx2|avx512)\\.cpp$")
endif()
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  list(FILTER FERRO_COMMON_SOURCES EXCLUDE REGEX "/raster_neon\\.cpp$")
endif()
# The sanitizers' builds (the soak, the fuzz targets) leave the vector span
# loops uninstrumented: instrumented, they took four fifths of those builds'
# time, the sanitizers cannot see into their gathers and masked loads, and
# the plain build's tests run them at every level against guard pages and
# the scalar loops, which stay instrumented.
if(FERRO_SANITIZE OR FERRO_BUILD_FUZZ)
  set(FERRO_VECTOR_LOOP_SOURCES ${FERRO_COMMON_SOURCES})
  list(FILTER FERRO_VECTOR_LOOP_SOURCES INCLUDE REGEX "/raster_(sse2|sse41|avx2|avx512|neon)\\.cpp$")
  set_source_files_properties(${FERRO_VECTOR_LOOP_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
endif()
# The scalar span loops start on a cache line wherever the linker puts
# them: at GCC's default 16 bytes the same code ran 4% slower or faster
# (the scalar frame of frame_bench) as unrelated changes moved it.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/lib/graphics/raster_scalar.cpp APPEND PROPERTY COMPILE_OPTIONS -falign-loops=64)
file(GLOB FERRO_SDL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/platform/sdl/*.cpp)
file(GLOB FERRO_HEADLESS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/platform/headless/*.cpp)

set(FERRO_DEPS
  PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::MPG123 PkgConfig::VORBISFILE
  PNG::PNG JPEG::JPEG ZLIB::ZLIB Threads::Threads)

# The library's own folders are on its own include path only: a program
# that links ferro or ferro_headless sees ferro.h and nothing else, as it
# would against the installed package. Tests, benchmarks, tools and fuzz
# targets that drive the library's insides on purpose link ferro_internal
# (ferro_add_program's INTERNAL); tests/check_layers.sh says which headers
# each of them may use.
add_library(ferro_internal INTERFACE)
target_include_directories(ferro_internal INTERFACE ${PROJECT_SOURCE_DIR}/lib)

add_library(ferro_common OBJECT ${FERRO_COMMON_SOURCES})
target_include_directories(ferro_common PRIVATE ${PROJECT_SOURCE_DIR}/lib/include ${PROJECT_SOURCE_DIR}/lib)
target_compile_options(ferro_common PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
target_link_libraries(ferro_common PUBLIC ${FERRO_DEPS})

add_library(ferro STATIC $<TARGET_OBJECTS:ferro_common> ${FERRO_SDL_SOURCES})
target_include_directories(ferro PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/lib/include>
  $<INSTALL_INTERFACE:include>)
target_include_directories(ferro PRIVATE ${PROJECT_SOURCE_DIR}/lib)
target_compile_options(ferro PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
target_link_libraries(ferro PUBLIC ${FERRO_DEPS} PkgConfig::SDL2)

add_library(ferro_headless STATIC $<TARGET_OBJECTS:ferro_common> ${FERRO_HEADLESS_SOURCES})
target_include_directories(ferro_headless PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/lib/include>
  $<INSTALL_INTERFACE:include>)
target_include_directories(ferro_headless PRIVATE ${PROJECT_SOURCE_DIR}/lib)
target_compile_options(ferro_headless PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
target_link_libraries(ferro_headless PUBLIC ${FERRO_DEPS})

# What the simulator and the tests may ask of the library beyond ferro.h
# (lib/testing/testing.h): kept out of the libraries that are shipped.
file(GLOB FERRO_TESTING_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lib/testing/*.cpp)
add_library(ferro_testing STATIC ${FERRO_TESTING_SOURCES})
target_compile_options(ferro_testing PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})
target_link_libraries(ferro_testing PUBLIC ferro_internal ferro_headless)

# --- The game ---------------------------------------------------------------
# All game code but the process entry is one object library, so the player's
# executable and the simulator run the very same loop.

file(GLOB FLOATHOP_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/game/*.cpp
  ${PROJECT_SOURCE_DIR}/game/field/*.cpp)
list(REMOVE_ITEM FLOATHOP_SOURCES ${PROJECT_SOURCE_DIR}/game/main.cpp)

# The game sees the public header only, as a program built against an
# installed library would.
add_library(floathop_game OBJECT ${FLOATHOP_SOURCES})
target_include_directories(floathop_game PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/lib/include)
target_compile_options(floathop_game PRIVATE ${FERRO_WARNINGS} ${FERRO_CHARSET_FLAGS})

ferro_add_program(floathop game/main.cpp GAME)

# --- Tools, tests, benchmarks, fuzzers ----------------------------------------
foreach(dir tools)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

include(${PROJECT_SOURCE_DIR}/cmake/Assets.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/Install.cmake)

if(FERRO_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
if(FERRO_BUILD_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(bench)
endif()
if(FERRO_BUILD_FUZZ AND EXISTS ${PROJECT_SOURCE_DIR}/fuzz/CMakeLists.txt)
  add_subdirectory(fuzz)
endif()
