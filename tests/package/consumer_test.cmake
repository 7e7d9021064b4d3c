cmake_minimum_required(VERSION 3.20)
# Builds and runs the consumer project against Vorn.
#   cmake -DMODE=install|subdir -DVORN_BUILD_DIR=... -DVORN_SOURCE_DIR=...
#         -DWORK_DIR=... -DCONSUMER_DIR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         [-DEXAMPLES=ON -DBINDIR=bin] -P consumer_test.cmake
# install: installs the built Vorn to a fresh prefix under WORK_DIR, builds the
# consumer with find_package, and once more with pkg-config alone; with
# EXAMPLES, the installed vorn_dump prints the file the consumer saved.
# subdir: builds the consumer with Vorn's source tree as a subdirectory; Vorn's
# tests are then not built.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " text)
    message(FATAL_ERROR "failed (${rc}): ${text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
set(compilers -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
if(MODE STREQUAL "install")
  set(prefix ${WORK_DIR}/prefix)
  run(${CMAKE_COMMAND} --install ${VORN_BUILD_DIR} --prefix ${prefix})
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} ${compilers} -DCMAKE_PREFIX_PATH=${prefix})
  run(${CMAKE_COMMAND} --build ${build})
  run(${build}/consumer ${WORK_DIR}/consumer.vorn)
  if(EXAMPLES)
    execute_process(COMMAND ${prefix}/${BINDIR}/vorn_dump ${WORK_DIR}/consumer.vorn
      OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT dump MATCHES "^{\n\"Object  \" : \"[^\n]*\",\n\"RTTI    \" : \"CProgram\",\n.*}\n$")
      message(FATAL_ERROR "the installed vorn_dump printed (${rc}):\n${dump}")
    endif()
  endif()

  # pkg-config, with the library found through the run-time search path.
  file(GLOB_RECURSE pc ${prefix}/*/vorn.pc)
  get_filename_component(pcdir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  execute_process(COMMAND pkg-config --cflags --libs vorn OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find vorn.pc in ${pcdir}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -Werror -o ${WORK_DIR}/consumer-pc ${CONSUMER_DIR}/main.c ${flags})
  set(ENV{LD_LIBRARY_PATH} ${pcdir}/..)
  run(${WORK_DIR}/consumer-pc)
elseif(MODE STREQUAL "subdir")
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} ${compilers}
    -DVORN_SOURCE_DIR=${VORN_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release)
  if(EXISTS ${build}/vorn/tests)
    message(FATAL_ERROR "Vorn's tests are configured in a project that includes it")
  endif()
  run(${CMAKE_COMMAND} --build ${build} --parallel 4)
  run(${build}/consumer)
else()
  message(FATAL_ERROR "MODE must be install or subdir")
endif()
