# The program's icon for Windows, drawn from resources/kolt-linewise.svg at
# build time: PNGs at the usual sizes for the window (a Qt resource) and an
# ICO of them in the executable, with the version resource. Sets
# KOLT_APP_ICON_SOURCES, the sources to add to the executable.
find_program(KOLT_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(KOLT_ICOTOOL icotool REQUIRED)

set(kolt_icon_svg ${PROJECT_SOURCE_DIR}/resources/kolt-linewise.svg)
set(kolt_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/app-icon)
set(kolt_icon_pngs)
set(kolt_icon_qrc "<RCC><qresource prefix=\"/app-icon\">\n")
foreach(size 16 24 32 48 64 128 256)
  set(png ${kolt_icon_dir}/${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kolt_icon_dir}
    COMMAND ${KOLT_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${kolt_icon_svg}
    DEPENDS ${kolt_icon_svg})
  list(APPEND kolt_icon_pngs ${png})
  string(APPEND kolt_icon_qrc "  <file alias=\"${size}.png\">${png}</file>\n")
endforeach()
string(APPEND kolt_icon_qrc "</qresource></RCC>\n")
file(WRITE ${kolt_icon_dir}/app-icon.qrc.in "${kolt_icon_qrc}")
configure_file(${kolt_icon_dir}/app-icon.qrc.in ${kolt_icon_dir}/app-icon.qrc COPYONLY)

set(kolt_icon_ico ${kolt_icon_dir}/kolt-linewise.ico)
add_custom_command(OUTPUT ${kolt_icon_ico}
  COMMAND ${KOLT_ICOTOOL} -c -o ${kolt_icon_ico} ${kolt_icon_pngs}
  DEPENDS ${kolt_icon_pngs})

set(KOLT_ICON_FILE ${kolt_icon_ico})
configure_file(${PROJECT_SOURCE_DIR}/resources/kolt-linewise.rc.in
               ${kolt_icon_dir}/kolt-linewise.rc @ONLY)
set_source_files_properties(${kolt_icon_dir}/kolt-linewise.rc PROPERTIES
  OBJECT_DEPENDS ${kolt_icon_ico})
qt_add_resources(kolt_icon_rcc ${kolt_icon_dir}/app-icon.qrc)
set_source_files_properties(${kolt_icon_rcc} PROPERTIES OBJECT_DEPENDS "${kolt_icon_pngs}")
set(KOLT_APP_ICON_SOURCES ${kolt_icon_dir}/kolt-linewise.rc ${kolt_icon_rcc})
