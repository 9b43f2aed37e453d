# Makes the Debian package of a build and has Debian's own checker, lintian, look at it: any
# error it reports fails. Also checks that the changelog's latest entry is this version's.
# Skipped, with a line saying so, where lintian is not installed.
# Run as: cmake -DBUILD=<build folder> -DOUT=<empty folder> -DCPACK=<cpack> -DVERSION=<x.y.z>
#   -DCHANGELOG=<data/package/changelog> -P package.cmake
file(STRINGS "${CHANGELOG}" latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^veskora \\(${VERSION}\\) ")
  message(FATAL_ERROR "the changelog's latest entry is not for ${VERSION}: ${latest}")
endif()

find_program(lintian lintian NO_CACHE)
if(NOT lintian)
  message(STATUS "lintian is not installed: skipped")
  return()
endif()

file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${BUILD}/CPackConfig.cmake" -B "${OUT}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb "${OUT}/*.deb")
if(NOT result EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack made no package: ${result}\n${out}")
endif()

execute_process(COMMAND "${lintian}" "${deb}" RESULT_VARIABLE result OUTPUT_VARIABLE report
                ERROR_VARIABLE report)
message(STATUS "lintian ${deb}:\n${report}")
if(report MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian reports errors")
endif()
