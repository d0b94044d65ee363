# `make package`: the Debian package of a production host (cpack -G DEB in
# the build folder). Its files are the install rules' component "pacote",
# which `make install` leaves out, in the system's folders:
#   /usr/lib/tezmo-nfe/       the three programs (linked from /usr/bin/)
#   /etc/tezmo-nfe/           the connection file, a configuration file of
#                             the package (kept on upgrade and removal)
#   /usr/share/tezmo-nfe/     the SQL of the configuration database, the NF-e
#                             schemas when TEZMO_INSTALL_SCHEMAS names them
#   /lib/systemd/system/      the service's unit
#   /usr/share/man/man1/      the programs' manual pages
# The programs in /usr/lib/tezmo-nfe/ keep their files in /var/lib/tezmo-nfe/
# (uPastaPrograma), which the maintainer scripts make for the service user
# (packaging/debian/postinst) and only a purge removes.
set(tezmo_pacote_programas usr/lib/tezmo-nfe)
set(tezmo_pacote_dados /var/lib/tezmo-nfe)
set(tezmo_pacote_share usr/share/tezmo-nfe)
set(tezmo_pacote_doc usr/share/doc/tezmo-nfe)
set(tezmo_pacote_gerado "${CMAKE_BINARY_DIR}/pacote")
file(MAKE_DIRECTORY "${tezmo_pacote_gerado}/bin")

foreach(programa TezmoNFeServer TezmoNFeMonitorDFe TezmoNFeConfig)
  if(TARGET ${programa})
    install(TARGETS ${programa} RUNTIME DESTINATION ${tezmo_pacote_programas} COMPONENT pacote EXCLUDE_FROM_ALL)
    file(CREATE_LINK ../lib/tezmo-nfe/${programa} "${tezmo_pacote_gerado}/bin/${programa}" SYMBOLIC)
    install(FILES "${tezmo_pacote_gerado}/bin/${programa}" DESTINATION usr/bin COMPONENT pacote EXCLUDE_FROM_ALL)
  endif()
endforeach()
install(FILES db/webservices-sefaz.sql DESTINATION ${tezmo_pacote_share}/sql
        COMPONENT pacote EXCLUDE_FROM_ALL)
# Every kind's base schema in its kind's folder and sql/base.sql, SQLite's,
# as the build wrote them and `make install` puts them.
install(DIRECTORY "${CMAKE_BINARY_DIR}/sql/" DESTINATION ${tezmo_pacote_share}/sql COMPONENT pacote
        EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "base.sql")
# Each program's manual page, compressed as the policy asks.
foreach(programa TezmoNFeServer TezmoNFeMonitorDFe TezmoNFeConfig)
  execute_process(COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/docs/man/${programa}.1"
                  OUTPUT_FILE "${tezmo_pacote_gerado}/${programa}.1.gz")
  install(FILES "${tezmo_pacote_gerado}/${programa}.1.gz" DESTINATION usr/share/man/man1
          COMPONENT pacote EXCLUDE_FROM_ALL)
endforeach()
# Without them the folder the connection file names is there, empty, for the
# operator to fill.
if(TEZMO_INSTALL_SCHEMAS)
  install(DIRECTORY "${TEZMO_INSTALL_SCHEMAS}/" DESTINATION ${tezmo_pacote_share}/schemas
          COMPONENT pacote EXCLUDE_FROM_ALL)
else()
  install(DIRECTORY DESTINATION ${tezmo_pacote_share}/schemas COMPONENT pacote EXCLUDE_FROM_ALL)
endif()
install(FILES packaging/debian/TezmoNFeConexao.dat DESTINATION etc/tezmo-nfe COMPONENT pacote EXCLUDE_FROM_ALL)
set(TEZMO_PASTA_PROGRAMAS /${tezmo_pacote_programas})
set(TEZMO_PASTA_DADOS ${tezmo_pacote_dados})
configure_file(packaging/tezmo-nfe-server.service.in "${tezmo_pacote_gerado}/tezmo-nfe-server.service" @ONLY)
install(FILES "${tezmo_pacote_gerado}/tezmo-nfe-server.service" DESTINATION lib/systemd/system
        COMPONENT pacote EXCLUDE_FROM_ALL)
# Debian's documentation of every package: the copyright and the changelog,
# compressed as the policy asks (gzip -9n: no name nor date inside).
execute_process(COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/packaging/debian/changelog"
                OUTPUT_FILE "${tezmo_pacote_gerado}/changelog.gz")
install(FILES packaging/debian/copyright "${tezmo_pacote_gerado}/changelog.gz" DESTINATION ${tezmo_pacote_doc}
        COMPONENT pacote EXCLUDE_FROM_ALL)

# The version is the system's own (kVersaoSistema); a rebuild of the same
# version for the same host can be numbered above it with
# `cpack -D CPACK_PACKAGE_VERSION=…`.
file(STRINGS src/foundation/log/uTezmoNFeLog.h tezmo_linha_versao REGEX "kVersaoSistema = \"")
string(REGEX REPLACE ".*kVersaoSistema = \"([^\"]+)\".*" "\\1" tezmo_versao "${tezmo_linha_versao}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tezmo-nfe)
set(CPACK_PACKAGE_VERSION "${tezmo_versao}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "NF-e issuing server, DF-e monitor and their configuration program")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Issues Brazilian electronic invoices (NF-e 3.10 and 4.00) for the companies\n"
       "of an ERP installation and tracks the fiscal documents addressed to them.\n"
       "The server runs as the systemd service tezmo-nfe-server; the monitor and\n"
       "the configuration program share its configuration database.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tezmo NF-e <nfe@tezmo.invalid>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pacote)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# The libraries' packages as dpkg-shlibdeps finds them; besides them, what
# the maintainer scripts run (adduser, sqlite3; deb-systemd-helper is essential), the offscreen platform of a
# server without display (in libqt6gui6, found), the DANFE's fonts, the time
# zones and the system's certificate authorities.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, sqlite3, fonts-liberation, fonts-dejavu-core, tzdata, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/debian/conffiles"
    "${CMAKE_SOURCE_DIR}/packaging/debian/postinst" "${CMAKE_SOURCE_DIR}/packaging/debian/prerm"
    "${CMAKE_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
