# Install layout and the Debian package.
#
# The program looks for its stock sounds in db/ beside its own executable (the folder the kernel
# reports for /proc/self/exe, so symlinks to it are followed). Laid out as Debian does for a
# program with private files:
#
#   <prefix>/lib/selvioplayer/selvioplayer       the executable
#   <prefix>/lib/selvioplayer/db -> ../../share/selvioplayer/db
#   <prefix>/share/selvioplayer/db/00.kfa..13.kfa the stock sounds (architecture-independent data)
#   <prefix>/bin/selvioplayer -> ../lib/selvioplayer/selvioplayer   on the PATH, for the menu
#   <prefix>/share/applications/selvioplayer.desktop
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/selvioplayer.png
#
# All links are relative, so the tree works under any prefix and inside a package.

set(SELVIO_PRIVATE_DIR lib/selvioplayer)
set(SELVIO_DATA_DIR share/selvioplayer)

# The icon theme's PNGs, saved from the program's own icon.
add_executable(make_icons ${CMAKE_SOURCE_DIR}/packaging/make_icons.cpp)
target_link_libraries(make_icons PRIVATE selvio_core)
set(SELVIO_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
add_custom_command(OUTPUT ${SELVIO_ICON_DIR}/48x48/apps/selvioplayer.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SELVIO_ICON_DIR}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:make_icons> ${SELVIO_ICON_DIR}
  DEPENDS make_icons
  COMMENT "Saving the icon for the desktop's icon theme")
add_custom_target(desktop_icons ALL DEPENDS ${SELVIO_ICON_DIR}/48x48/apps/selvioplayer.png)

# The stock sounds the build makes in db/ beside the executable: 00.kfa to 13.kfa.
selvio_stock_sound_files(SELVIO_STOCK_SOUNDS ${CMAKE_BINARY_DIR}/db)

# The two links, made once in the build tree and installed as links.
set(SELVIO_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${SELVIO_LINK_DIR}/bin ${SELVIO_LINK_DIR}/private)
file(CREATE_LINK ../lib/selvioplayer/selvioplayer ${SELVIO_LINK_DIR}/bin/selvioplayer SYMBOLIC)
file(CREATE_LINK ../../share/selvioplayer/db ${SELVIO_LINK_DIR}/private/db SYMBOLIC)

install(TARGETS selvioplayer RUNTIME DESTINATION ${SELVIO_PRIVATE_DIR})
install(FILES ${SELVIO_LINK_DIR}/private/db DESTINATION ${SELVIO_PRIVATE_DIR})
install(FILES ${SELVIO_LINK_DIR}/bin/selvioplayer DESTINATION bin)
install(FILES ${SELVIO_STOCK_SOUNDS} DESTINATION ${SELVIO_DATA_DIR}/db)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/selvioplayer.desktop DESTINATION share/applications)
install(DIRECTORY ${SELVIO_ICON_DIR}/ DESTINATION share/icons/hicolor)

# The Debian package, from the same rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvioplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mernak")
set(CPACK_PACKAGE_CONTACT "ΣέλβιοPlayer maintainers <selvioplayer@mernak.gr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cart wall jingle player for a radio studio")
set(CPACK_PACKAGE_DESCRIPTION
  "One fixed window with fourteen stock jingle buttons and five user buttons whose caption,\ncolour and sound file the operator chooses. A press starts a jingle at once; up to four\nplay together, each with a stop overlay and a level meter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.mernak.gr/")
# Libraries the executable links are found by dpkg-shlibdeps; Qt's platform plugins are loaded at
# run time, so the package that holds them is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
