# The installation under a prefix (cmake --install, make install PREFIX=..., the Debian
# package): the program and the tools in bin/, the component modules and the runtime
# they share in lib/quenlo/ (found through the binaries' RUNPATH), the start-up test
# recording in share/quenlo/, and the desktop entry, icons and MIME type of recordings.
include(GNUInstallDirs)

set(QUENLO_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/quenlo)
if(CMAKE_INSTALL_LIBDIR MATCHES "^/")
    message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be relative to the prefix")
endif()

set(programs quenlo qvr-synth qvr-info quenlo-split quenlo-regsvr)
set(modules quenlo_com velmora quenlo-mpeg4)
foreach(program IN LISTS programs)
    file(RELATIVE_PATH up ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
         ${CMAKE_INSTALL_PREFIX}/${QUENLO_MODULE_DIR})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${up}")
endforeach()
foreach(module IN LISTS modules)
    set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()

install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT player)
install(TARGETS ${modules} LIBRARY DESTINATION ${QUENLO_MODULE_DIR} COMPONENT player)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/test.qvr
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quenlo COMPONENT player)

set(desktop ${PROJECT_SOURCE_DIR}/player/resources/desktop)
install(FILES ${desktop}/quenlo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT player)
install(FILES ${desktop}/quenlo-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME quenlo.xml COMPONENT player)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT player)
install(FILES ${desktop}/quenlo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT player)
