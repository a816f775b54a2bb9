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

# What the Windows programs ship as. Hardening that Windows applies only where the image asks for
# it: ASLR with the relocations it needs, DEP, and on 64-bit the whole address space for ASLR.
# Reproducible: no link time in the header, and no build folder in the code (__FILE__) or the
# debug information; the binary folder is named last so that it wins where it lies inside the
# sources. A Release program carries no symbols or debug sections, unless MORVELIN_DEBUG_INFO
# asks for them to be kept for scripts/package, which moves them to a file of their own.
option(MORVELIN_DEBUG_INFO "Windows builds: compile with debug information and keep it in the programs" OFF)
if(MINGW)
  target_link_options(morvelin_options INTERFACE
    -Wl,--dynamicbase -Wl,--enable-reloc-section -Wl,--nxcompat -Wl,--no-insert-timestamp)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(morvelin_options INTERFACE -Wl,--high-entropy-va)
  endif()
  target_compile_options(morvelin_options INTERFACE
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
  # Each function and datum in a section of its own, so that the linker leaves out of a Release
  # program what nothing calls, much of it brought by the static C++ runtime.
  target_compile_options(morvelin_options INTERFACE
    $<$<CONFIG:Release,MinSizeRel>:-ffunction-sections -fdata-sections>)
  target_link_options(morvelin_options INTERFACE $<$<CONFIG:Release,MinSizeRel>:-Wl,--gc-sections>)
  if(MORVELIN_DEBUG_INFO)
    target_compile_options(morvelin_options INTERFACE -g)
  else()
    target_link_options(morvelin_options INTERFACE $<$<CONFIG:Release,MinSizeRel>:-s>)
  endif()
endif()

# The linker's map beside a shipped program: the release reads from it which runtime libraries
# the linker put into the program, and ships their notices with it.
function(morvelin_link_map target)
  if(MINGW)
    target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map")
  endif()
endfunction()

# Tests are built for every configuration but registered only where this host can run them:
# natively, or under Wine for the Windows builds.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(MORVELIN_CAN_RUN_TESTS ON)
else()
  set(MORVELIN_CAN_RUN_TESTS OFF)
endif()

# A 32-bit Windows program may use 4 GB of address space on 64-bit Windows, not only 2 GB.
if(MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_link_options(morvelin_options INTERFACE -Wl,--large-address-aware)
endif()

# The window code and the shell's text rules run once for a message or a command, never once for a
# line of a list: they are built for size, the line insertion for speed.
function(morvelin_optimize_for_size target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Os>)
  endif()
endfunction()
