# The application manifest of a Windows program (resources/app.manifest.in),
# embedded as its manifest resource: kolt_windows_manifest(TARGET).
#
# Qt adds no manifest to a plain add_executable; a MinGW toolchain whose specs
# link a default-manifest.o (MSYS2 has one, Debian's has none) would give the
# program two, which the linker refuses: said here at configure time.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=default-manifest.o
                OUTPUT_VARIABLE kolt_default_manifest OUTPUT_STRIP_TRAILING_WHITESPACE)
if(IS_ABSOLUTE "${kolt_default_manifest}" AND EXISTS "${kolt_default_manifest}")
  message(FATAL_ERROR "${kolt_default_manifest} would be linked beside the programs' own "
                      "manifest: remove it (the default-manifest package)")
endif()

function(kolt_windows_manifest target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/manifest-${target})
  set(KOLT_MANIFEST_NAME ${target})
  configure_file(${PROJECT_SOURCE_DIR}/resources/app.manifest.in ${dir}/${target}.manifest @ONLY)
  # 1 is the manifest of a process, 24 the manifest resource type.
  file(WRITE ${dir}/${target}-manifest.rc.in "1 24 \"${dir}/${target}.manifest\"\n")
  configure_file(${dir}/${target}-manifest.rc.in ${dir}/${target}-manifest.rc COPYONLY)
  set_source_files_properties(${dir}/${target}-manifest.rc PROPERTIES
    OBJECT_DEPENDS ${dir}/${target}.manifest)
  target_sources(${target} PRIVATE ${dir}/${target}-manifest.rc)
endfunction()
