# Installs the library, its public headers, the CMake package (VornConfig.cmake,
# its version file and the exported targets, namespace Vorn::) and vorn.pc.
include(CMakePackageConfigHelpers)

set(VORN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vorn CACHE STRING
  "Where the CMake package files are installed, relative to the prefix")

install(TARGETS vorn vorn_opencl_headers EXPORT VornTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vorn
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(EXPORT VornTargets NAMESPACE Vorn:: DESTINATION ${VORN_INSTALL_CMAKEDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VornConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornConfig.cmake INSTALL_DESTINATION ${VORN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornConfig.cmake ${PROJECT_BINARY_DIR}/VornConfigVersion.cmake
  DESTINATION ${VORN_INSTALL_CMAKEDIR})

# pkg-config: the OpenCL headers' directory goes into Cflags when it is not a
# system one.
set(VORN_PC_CFLAGS "-DCL_TARGET_OPENCL_VERSION=200")
if(VORN_OPENCL_HEADERS_PACKAGE)
  get_target_property(VORN_PC_OPENCL_DIRS OpenCL::Headers INTERFACE_INCLUDE_DIRECTORIES)
else()
  set(VORN_PC_OPENCL_DIRS ${VORN_OPENCL_INCLUDE_DIR})
endif()
foreach(dir IN LISTS VORN_PC_OPENCL_DIRS)
  if(dir AND NOT dir IN_LIST CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND VORN_PC_CFLAGS " -I${dir}")
  endif()
endforeach()
# The prefix is found from the file's own place, so that an install to
# another prefix (cmake --install --prefix) keeps it right.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VORN_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  string(REGEX REPLACE "[^/]+" ".." VORN_PC_UP "${CMAKE_INSTALL_LIBDIR}")
  set(VORN_PC_PREFIX "\${pcfiledir}/${VORN_PC_UP}/..")
  set(VORN_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VORN_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VORN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vorn.pc.in ${PROJECT_BINARY_DIR}/vorn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
