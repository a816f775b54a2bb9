# WebAssembly, built by Debian's Emscripten (emscripten package, with its own clang 14 and
# libc++ 14). The web page runs the core in a browser; the tests run under Node.
include("/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake")

# Emscripten's JavaScript passes need Debian's acorn, which Debian's Node finds by itself and a
# Node from elsewhere (nodesource's, say) only through NODE_PATH: set for CMake's own checks here,
# and for every compile and link of the build through the launchers.
set(MORVELIN_NODE_MODULES "/usr/share/nodejs")
set(ENV{NODE_PATH} "${MORVELIN_NODE_MODULES}")
set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${MORVELIN_NODE_MODULES}")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${MORVELIN_NODE_MODULES}")

# C++ exceptions are caught rather than aborting the program; SIMD for the byte scans that the
# native builds do with SSE2. The compatibility header fills in what libc++ 14 lacks; its path,
# quoted for the shell, may hold spaces.
cmake_path(SET MORVELIN_LIBCXX_COMPAT NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../web/libcxx_compat.h")
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -msimd128 -include \"${MORVELIN_LIBCXX_COMPAT}\"")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sALLOW_MEMORY_GROWTH=1")

# Emscripten 3.1.6 loads its .wasm with fetch() wherever fetch exists, and Node 18 and later
# have it, for URLs only; without it the loader reads the file.
find_program(MORVELIN_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${MORVELIN_NODE};--no-experimental-fetch")
