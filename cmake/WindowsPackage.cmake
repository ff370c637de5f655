# What the Windows package holds (cmake --install; scripts/package-windows
# makes the installer and the zip of it): the programs with the DLLs they load
# beside them, Qt's Windows platform plugin and style, Qt's Russian texts, and
# the licences of what is shipped.
set(kolt_win_licences licences)
# The installer and the zip are named after it (scripts/package-windows reads it).
set(KOLT_WIN_PACKAGE_NAME kolt-linewise-${PROJECT_VERSION}-win64)
file(WRITE ${CMAKE_BINARY_DIR}/package-name "${KOLT_WIN_PACKAGE_NAME}\n")

install(TARGETS kolt-linewise kolt-admin RUNTIME DESTINATION .)

# Qt, shared (LGPL): the libraries and the plugins they load.
get_target_property(kolt_qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(kolt_qt_bin ${kolt_qt_core} DIRECTORY)
get_filename_component(kolt_qt_prefix ${kolt_qt_bin} DIRECTORY)
install(FILES ${kolt_qt_bin}/Qt6Core.dll ${kolt_qt_bin}/Qt6Gui.dll ${kolt_qt_bin}/Qt6Network.dll
              ${kolt_qt_bin}/Qt6Widgets.dll DESTINATION .)
install(FILES ${kolt_qt_prefix}/plugins/platforms/qwindows.dll DESTINATION plugins/platforms)
install(FILES ${kolt_qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION plugins/styles)
install(FILES ${kolt_qt_prefix}/plugins/imageformats/qico.dll DESTINATION plugins/imageformats)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/qt.conf DESTINATION .)
install(FILES /usr/share/qt6/translations/qtbase_ru.qm DESTINATION translations OPTIONAL)

# The compiler's runtime: libstdc++ and libgcc (GPL with the GCC Runtime
# Library Exception), winpthreads (MIT-style).
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  install(FILES ${path} DESTINATION .)
endforeach()

# The licences: Qt's LGPL (with the GPL it builds on), the runtime's terms,
# omniORB's LGPL (linked in statically) and the notice that names them all.
install(FILES ${kolt_qt_prefix}/LICENSES/LGPL-3.0-only.txt ${kolt_qt_prefix}/LICENSES/GPL-3.0-only.txt
        DESTINATION ${kolt_win_licences}/Qt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION ${kolt_win_licences}
        RENAME gcc-runtime.txt)
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION ${kolt_win_licences}
        RENAME mingw-w64-runtime.txt)
install(FILES ${omniORB4_DIR}/../../../COPYING.LIB DESTINATION ${kolt_win_licences}
        RENAME omniORB-LGPL-2.1.txt)
install(FILES ${PROJECT_SOURCE_DIR}/resources/windows-licences.txt DESTINATION ${kolt_win_licences}
        RENAME README.txt)
