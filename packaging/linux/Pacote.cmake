# The station's Debian packages (cpack -G DEB in the build folder):
#   brimo-posto               the service, its station tools (settings, quarantine, day
#                             closing), the boot unit and the folders
#   brimo-posto-demonstracao  the stand-in concentrator libraries, the REST gate server and
#                             the demo station database, for a trial without a concentrator
# Each depends on the run-time libraries its programs link (dpkg-shlibdeps) only.
if(WIN32)
  return()
endif()

set(BRIMO_PASTA_PROGRAMA /opt/brimo-posto)
install(TARGETS BrimoPosto brimo-dados brimo-quarentena brimo-fechamento
        RUNTIME DESTINATION ${BRIMO_PASTA_PROGRAMA} COMPONENT posto)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brimo-posto.service
        DESTINATION lib/systemd/system COMPONENT posto)
install(DIRECTORY DESTINATION /var/lib/brimo-posto COMPONENT posto
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

install(TARGETS COMPANYTEC HIRO VLOne LIBRARY DESTINATION ${BRIMO_PASTA_PROGRAMA} COMPONENT demonstracao)
install(TARGETS brimo-rest RUNTIME DESTINATION ${BRIMO_PASTA_PROGRAMA} COMPONENT demonstracao)
install(FILES ${CMAKE_SOURCE_DIR}/station/sqlite/esquema.sql ${CMAKE_SOURCE_DIR}/station/sqlite/demonstracao.sql
        DESTINATION share/brimo-posto/demonstracao COMPONENT demonstracao)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME brimo-posto)
set(CPACK_PACKAGE_VENDOR "Brimo")
set(CPACK_PACKAGE_CONTACT "Brimo <suporte@brimo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Brimo Posto: automação do posto")
set(CPACK_COMPONENTS_ALL posto demonstracao)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_POSTO_PACKAGE_NAME brimo-posto)
# The ODBC driver of SQL Server is loaded by name, so no library link shows it.
set(CPACK_DEBIAN_POSTO_PACKAGE_DEPENDS "tdsodbc")
set(CPACK_DEBIAN_POSTO_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst)
set(CPACK_DEBIAN_POSTO_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_POSTO_DESCRIPTION "Serviço de automação do posto, ferramentas do posto e unidade do systemd")
set(CPACK_DEBIAN_DEMONSTRACAO_PACKAGE_NAME brimo-posto-demonstracao)
set(CPACK_COMPONENT_DEMONSTRACAO_DEPENDS posto)
set(CPACK_DEBIAN_DEMONSTRACAO_PACKAGE_RECOMMENDS "sqlite3")
set(CPACK_COMPONENT_DEMONSTRACAO_DESCRIPTION "Concentradores simulados, servidor REST e banco de demonstração (só para experimentar)")
include(CPack)
