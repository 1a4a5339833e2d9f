# Installs the build into a scratch prefix and checks that the program, the
# record tool and the desktop entry land where a desktop finds them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/Kolvaren bin/kolvaren-records share/applications/kolvaren.desktop)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/kolvaren.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=Kolvaren")
  message(FATAL_ERROR "the desktop entry starts '${exec}', not the installed program")
endif()
file(REMOVE_RECURSE "${PREFIX}")
