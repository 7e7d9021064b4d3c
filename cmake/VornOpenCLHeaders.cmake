# vorn_opencl_headers: an interface target carrying the OpenCL headers, from
# VORN_OPENCL_INCLUDE_DIR when it is set (the Android NDK has none of its
# own), else from the OpenCLHeaders package.
add_library(vorn_opencl_headers INTERFACE)
if(VORN_OPENCL_INCLUDE_DIR)
  if(NOT EXISTS "${VORN_OPENCL_INCLUDE_DIR}/CL/cl.h")
    message(FATAL_ERROR "VORN_OPENCL_INCLUDE_DIR=${VORN_OPENCL_INCLUDE_DIR} holds no CL/cl.h")
  endif()
  target_include_directories(vorn_opencl_headers SYSTEM INTERFACE ${VORN_OPENCL_INCLUDE_DIR})
  set(VORN_OPENCL_HEADERS_PACKAGE OFF)
else()
  if(NOT TARGET OpenCL::Headers)
    find_package(OpenCLHeaders QUIET)
  endif()
  if(NOT TARGET OpenCL::Headers)
    message(FATAL_ERROR "OpenCL headers not found: install the OpenCLHeaders CMake package "
      "(Debian: opencl-headers) or set VORN_OPENCL_INCLUDE_DIR to the directory holding CL/cl.h")
  endif()
  target_link_libraries(vorn_opencl_headers INTERFACE OpenCL::Headers)
  set(VORN_OPENCL_HEADERS_PACKAGE ON)
endif()
