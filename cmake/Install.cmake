# `cmake --install build [--prefix P]`: the program in bin/, the files it seeds its working folder
# with in share/karvello (found relative to the program, so a DESTDIR or another prefix works as
# well), the desktop entry, the icons of the hicolor theme and the AppStream file.
install(TARGETS Karvello RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/ DESTINATION ${CMAKE_INSTALL_DATADIR}/karvello)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${KARVELLO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${KARVELLO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/${KARVELLO_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/dist/images/logo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME ${KARVELLO_APP_ID}.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/command-line.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/karvello)

# `cpack -G DEB` in the build folder: a Debian package of the same files under /usr. Its
# dependencies are the run-time packages: the libraries the program links (found by
# dpkg-shlibdeps) and the programs and plugins it runs or loads without linking them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME karvello)
set(CPACK_PACKAGE_VENDOR Karvello)
set(CPACK_PACKAGE_CONTACT "Karvello developers <karvello@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor and publisher for networked LED display signs")
set(CPACK_PACKAGE_DESCRIPTION "Karvello builds projects of programs and regions (texts, pictures, videos, clocks,\n\
counts, tables) for LED display signs, previews them with the signs' transition effects and\n\
delivers them over the local network, through a device server or on a USB stick. Without a\n\
window the same program exports, searches for signs and sends from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# mencoder converts videos for the signs; libvlc decodes nothing without its plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mencoder, vlc-plugin-base")
# Qt's own texts in Chinese, the fonts the texts are drawn with, and TIFF pictures.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n, fonts-wqy-zenhei, fonts-dejavu-core, qt5-image-formats-plugins")
include(CPack)
