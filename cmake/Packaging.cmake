# What is installed where, and the Debian packages made of it (cpack -G DEB):
#   kolt-linewise   the monitor window and kolt-admin, the desktop entry and icon
#   kolt-exporter   the Prometheus collector, its systemd unit and config
# The simulators are test tools and stay out of the packages.
include(GNUInstallDirs)

option(KOLT_PACKAGE "Also make the man pages (runs the programs)" OFF)

set(KOLT_DEB_DIR ${PROJECT_SOURCE_DIR}/packaging/deb)
set(KOLT_MAN_SOURCES ${PROJECT_SOURCE_DIR}/resources/man)
set(KOLT_PACKAGE_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME kolt-linewise)
set(CPACK_PACKAGE_VENDOR "Kolt Linewise")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL linewise exporter)
set(KOLT_DEB_PACKAGES kolt-linewise kolt-exporter)  # one per component
set(KOLT_MAN_PROGRAMS kolt-linewise kolt-admin kolt-exporter)
set(KOLT_MAN_COMPONENTS linewise linewise exporter)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kolt Linewise developers <kolt-linewise@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

list(GET KOLT_DEB_PACKAGES 0 CPACK_DEBIAN_LINEWISE_PACKAGE_NAME)
set(CPACK_DEBIAN_LINEWISE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_LINEWISE_DESCRIPTION
    "live alarm and error counters of a telephone exchange's E1 streams
The monitor window of the station's line modules: one tab per module, a grid
of 20 counters by stream, coloured by each counter's alarm flag and by the
freshness of the data. It keeps named connection profiles, authorises the
operator at the access manager for secured stations and keeps a journal of
the events it derives.
.
kolt-admin exports and imports the profile store, fills the password cache
and prints the event journal.")

list(GET KOLT_DEB_PACKAGES 1 CPACK_DEBIAN_EXPORTER_PACKAGE_NAME)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_EXPORTER_DESCRIPTION
    "station alarm and error counters for Prometheus
The collector talks to many stations as the monitor window does and serves
their E1 stream counters and alarm flags on /metrics. It runs as a systemd
service under a user of its own, configured in /etc/kolt-exporter/.")
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SUGGESTS prometheus)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_CONTROL_EXTRA
    ${KOLT_DEB_DIR}/kolt-exporter/conffiles ${KOLT_DEB_DIR}/kolt-exporter/postinst
    ${KOLT_DEB_DIR}/kolt-exporter/prerm ${KOLT_DEB_DIR}/kolt-exporter/postrm)

# The programs.
install(TARGETS kolt-linewise kolt-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT linewise)
install(TARGETS kolt-exporter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT exporter)
# The collector's OpenSSL for its HTTP server's TLS, where the program looks
# for it: the same place under the prefix as under the build tree.
get_target_property(kolt_tls_dir kolt_tls_ssl LIBRARY_OUTPUT_DIRECTORY)
file(RELATIVE_PATH kolt_tls_dir ${PROJECT_BINARY_DIR} ${kolt_tls_dir})
install(TARGETS kolt_tls_ssl kolt_tls_crypto LIBRARY DESTINATION ${kolt_tls_dir}
        COMPONENT exporter)

# The desktop entry and the icon in the freedesktop places.
install(FILES ${PROJECT_SOURCE_DIR}/resources/kolt-linewise.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT linewise)
install(FILES ${PROJECT_SOURCE_DIR}/resources/kolt-linewise.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT linewise)

# The service: its unit, its config (a conffile) and the folder of station
# secrets (station passwords, the web configuration), root's alone.
install(FILES ${KOLT_DEB_DIR}/kolt-exporter.service DESTINATION /lib/systemd/system
        COMPONENT exporter)
install(FILES ${KOLT_DEB_DIR}/kolt-exporter.conf DESTINATION /etc/kolt-exporter
        COMPONENT exporter)
install(FILES ${KOLT_DEB_DIR}/kolt-exporter/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kolt-exporter
        COMPONENT exporter)
file(MAKE_DIRECTORY ${KOLT_PACKAGE_BINARY_DIR}/secrets)
install(DIRECTORY ${KOLT_PACKAGE_BINARY_DIR}/secrets DESTINATION /etc/kolt-exporter
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE COMPONENT exporter)

# copyright and changelog in each package's doc folder.
configure_file(${KOLT_DEB_DIR}/changelog.in ${KOLT_PACKAGE_BINARY_DIR}/changelog.in @ONLY)
add_custom_command(
  OUTPUT ${KOLT_PACKAGE_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${KOLT_PACKAGE_BINARY_DIR}/changelog.in
          ${KOLT_PACKAGE_BINARY_DIR}/changelog
  COMMAND gzip -9nf ${KOLT_PACKAGE_BINARY_DIR}/changelog
  DEPENDS ${KOLT_PACKAGE_BINARY_DIR}/changelog.in
  VERBATIM)
set(kolt_package_files ${KOLT_PACKAGE_BINARY_DIR}/changelog.gz)
# The collector links civetweb in: its terms follow ours in that package.
set(kolt_exporter_copyright ${KOLT_PACKAGE_BINARY_DIR}/exporter/copyright)
file(READ ${KOLT_DEB_DIR}/copyright kolt_copyright)
if(NOT EXISTS ${KOLT_CIVETWEB_COPYRIGHT})
  message(FATAL_ERROR "civetweb's terms are not in ${KOLT_CIVETWEB_COPYRIGHT} (scripts/linux-deps puts them there)")
endif()
file(READ ${KOLT_CIVETWEB_COPYRIGHT} kolt_civetweb_copyright)
file(WRITE ${kolt_exporter_copyright} "${kolt_copyright}\n${kolt_civetweb_copyright}")
set(KOLT_DEB_COPYRIGHTS ${KOLT_DEB_DIR}/copyright ${kolt_exporter_copyright})
foreach(component package copyright IN ZIP_LISTS CPACK_COMPONENTS_ALL KOLT_DEB_PACKAGES
        KOLT_DEB_COPYRIGHTS)
  install(FILES ${copyright} ${KOLT_PACKAGE_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# Man pages from the programs' own --help; what --help does not say comes
# from resources/man/PROGRAM.h2m. Made only for packages (KOLT_PACKAGE), as
# they run the programs.
if(KOLT_PACKAGE)
  find_program(KOLT_HELP2MAN help2man REQUIRED)
  foreach(program component IN ZIP_LISTS KOLT_MAN_PROGRAMS KOLT_MAN_COMPONENTS)
    set(page ${KOLT_PACKAGE_BINARY_DIR}/man/${program}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KOLT_PACKAGE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
              KOLT_REGISTRY=${KOLT_PACKAGE_BINARY_DIR}/man/none.sqlite
              ${KOLT_HELP2MAN} --no-info --locale=C.UTF-8 --version-string=${PROJECT_VERSION}
              --include=${KOLT_MAN_SOURCES}/${program}.h2m --output=${page}
              $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${KOLT_MAN_SOURCES}/${program}.h2m
      VERBATIM)
    list(APPEND kolt_package_files ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endif()
add_custom_target(kolt_package_files ALL DEPENDS ${kolt_package_files})

include(CPack)
