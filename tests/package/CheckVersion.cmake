# The version lives in debian/changelog; the CMake project (and through it the
# manual pages) and the AppStream data's newest release must say the same.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^kolvaren \\(([^)]+)\\) ")
  message(FATAL_ERROR "cannot read the version from ${CHANGELOG}: '${first}'")
endif()
set(package_version "${CMAKE_MATCH_1}")
if(NOT package_version STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog says ${package_version}, the CMake project ${VERSION}")
endif()

file(READ "${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "${METAINFO} names no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the AppStream data's newest release is ${CMAKE_MATCH_1}, not ${VERSION}")
endif()
