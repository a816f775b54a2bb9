# Configures the project afresh with GoogleTest nowhere to be found; fails unless that succeeds,
# says the tests are off, and still has the two programs to build.
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}" -DCMAKE_BUILD_TYPE=Release
    "-DMORVELIN_GTEST_SOURCE_DIR=${BINARY_DIR}/no-googletest"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring without GoogleTest failed:\n${output}")
endif()
# CMake wraps a warning to its width, so the words may stand on two lines.
if(NOT output MATCHES "the[ \n]+tests[ \n]+are[ \n]+off")
  message(FATAL_ERROR "configuring without GoogleTest did not say the tests are off:\n${output}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target help
  RESULT_VARIABLE result
  OUTPUT_VARIABLE targets)
foreach(target Morvelin morvelin-cli)
  if(NOT result EQUAL 0 OR NOT targets MATCHES "(^|\n)${target}:")
    message(FATAL_ERROR "configuring without GoogleTest left no target ${target}:\n${targets}")
  endif()
endforeach()
if(targets MATCHES "gtest")
  message(FATAL_ERROR "configuring without GoogleTest still has GoogleTest targets:\n${targets}")
endif()
file(REMOVE_RECURSE "${BINARY_DIR}")
message(STATUS "configured without GoogleTest: tests off, programs Morvelin and morvelin-cli")
