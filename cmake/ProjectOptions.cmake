# Settings every target of ours links to: warnings as errors for our own code, sanitizers on
# request, and a statically linked MinGW runtime so that each .exe runs with no DLL beside it.
add_library(morvelin_options INTERFACE)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(morvelin_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Werror)
endif()

if(MORVELIN_SANITIZE)
  target_compile_options(morvelin_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(morvelin_options INTERFACE -fsanitize=address,undefined)
endif()

if(MSVC)
  target_compile_options(morvelin_options INTERFACE /W4 /WX /utf-8 /permissive- /EHsc)
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()

if(WIN32)
  target_compile_definitions(morvelin_options INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()
if(MINGW)
  target_link_options(morvelin_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# Tests are built for every configuration but registered only where this host can run them:
# natively, or under Wine for the 64-bit Windows build.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(MORVELIN_CAN_RUN_TESTS ON)
else()
  set(MORVELIN_CAN_RUN_TESTS OFF)
endif()
if(MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_link_options(morvelin_options INTERFACE -Wl,--large-address-aware)
endif()
