# The Debian package (`cpack -G DEB` in the build folder): the programs, the converted face
# recogniser, the PAM services, the desktop entry and the icon, the licences. The 68-point
# landmark model comes from Debian's libdlib-data. The keep-alive job (a systemd user unit or an
# XDG autostart entry) is written by the program itself at its first start, for its user; the
# package ships none, so that no login starts a second copy beside the user's own job.
include(GNUInstallDirs)
set(packaging ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging}/pam.d ${packaging}/doc)

# `cpack` installs only what the package names; it does not build every test first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS ojovela ojovela-ctl ojovela-face RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The codecs' and the face engine's modules, where the programs look for them:
# lib/ojovela/modules beside their bin folder. A folder of their own, so the package does not
# run ldconfig for private modules.
install(TARGETS ojovela_media ojovela_engine LIBRARY DESTINATION lib/ojovela/modules)
if(TARGET ojovela_face_model)
  install(FILES ${OJOVELA_FACE_MODEL_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/ojovela)
endif()

# The PAM services, from the one script that writes them (both: Debian has the common stacks).
file(TOUCH ${packaging}/pam.d/common-auth ${packaging}/pam.d/common-account)
execute_process(COMMAND ${CMAKE_COMMAND} -E env OJOVELA_PAM_DIR=${packaging}/pam.d
                        bash ${PROJECT_SOURCE_DIR}/scripts/install-pam-service.sh
                COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${packaging}/pam.d/ojovela ${packaging}/pam.d/ojovela-sistema
        DESTINATION /etc/pam.d PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(WRITE ${packaging}/conffiles "/etc/pam.d/ojovela\n/etc/pam.d/ojovela-sistema\n")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/ojovela.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/ojovela.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(OJOVELA_RSVG rsvg-convert)
if(OJOVELA_RSVG)
  foreach(size 48 128 256)
    file(MAKE_DIRECTORY ${packaging}/icons/${size})
    execute_process(COMMAND ${OJOVELA_RSVG} -w ${size} -h ${size}
                            -o ${packaging}/icons/${size}/ojovela.png
                            ${PROJECT_SOURCE_DIR}/packaging/ojovela.svg
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${packaging}/icons/${size}/ojovela.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert not found (librsvg2-bin): the package carries only the SVG icon")
endif()

# A native package: its changelog is changelog.gz. Gzip without names or times, so the files
# are the same from one build to the next.
execute_process(COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog
                OUTPUT_FILE ${packaging}/doc/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${packaging}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ojovela)
file(MAKE_DIRECTORY ${packaging}/man)
foreach(page ojovela ojovela-ctl ojovela-face)
  execute_process(COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1
                  OUTPUT_FILE ${packaging}/man/${page}.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${packaging}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ojovela)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_VENDOR Brasquel)
set(CPACK_PACKAGE_CONTACT "Brasquel <soporte@brasquel.es>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desbloqueo de la sesión con la cara")
set(CPACK_PACKAGE_DESCRIPTION
    "Ojovela vive en la bandeja del sistema. Cuando la pantalla está bloqueada\n\
mira con la cámara, reconoce la cara registrada y escribe la contraseña de\n\
la sesión, guardada en el llavero del usuario. Incluye ojovela-ctl, la orden\n\
para consultarlo y probarlo desde la terminal.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time, so the package tools do not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdlib-data, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brasquel.es/ojovela")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
