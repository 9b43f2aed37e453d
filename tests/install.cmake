# Installs the build into a fresh prefix and checks what a desktop needs of it: the program,
# the desktop entry, the icons, the AppStream file, the copyright and the changelog, each where
# the standards look for it, and the validators of those standards agree where they are present.
# Run as: cmake -DBUILD=<build folder> -DPREFIX=<empty folder> -P install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    bin/veskora
    share/applications/veskora.desktop
    share/metainfo/app.veskora.Veskora.metainfo.xml
    share/icons/hicolor/scalable/apps/veskora.svg
    share/doc/veskora/copyright
    share/doc/veskora/changelog.gz)
foreach(side 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${side}x${side}/apps/veskora.png)
endforeach()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/veskora" --version RESULT_VARIABLE result
                OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^veskora [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "the installed program answers --version with ${result}: ${version}")
endif()

# Each validator prints its complaints; a missing one is said and skipped.
function(validate tool)
  find_program(tool_path ${tool} NO_CACHE)
  if(NOT tool_path)
    message(STATUS "${tool} is not installed: skipped")
    return()
  endif()
  execute_process(COMMAND "${tool_path}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR out MATCHES "error")
    message(FATAL_ERROR "${tool} ${ARGN}: ${result}\n${out}")
  endif()
endfunction()
validate(desktop-file-validate "${PREFIX}/share/applications/veskora.desktop")
validate(appstreamcli validate --no-net --pedantic
         "${PREFIX}/share/metainfo/app.veskora.Veskora.metainfo.xml")
