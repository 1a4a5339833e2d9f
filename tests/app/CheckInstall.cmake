# Installs the build into a scratch prefix and checks that the program, the
# record tool, the desktop entry, its icon, the AppStream data, the manual
# pages and the sample files land where a desktop, man and a reader find them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/Kolvaren bin/kolvaren-records share/applications/org.kolvaren.Kolvaren.desktop
             share/icons/hicolor/scalable/apps/org.kolvaren.Kolvaren.svg
             share/metainfo/org.kolvaren.Kolvaren.metainfo.xml
             share/man/man1/Kolvaren.1 share/man/man1/kolvaren-records.1
             share/doc/kolvaren/examples/Cars.txt share/doc/kolvaren/examples/Zapros.txt)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/org.kolvaren.Kolvaren.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=Kolvaren")
  message(FATAL_ERROR "the desktop entry starts '${exec}', not the installed program")
endif()
file(REMOVE_RECURSE "${PREFIX}")
