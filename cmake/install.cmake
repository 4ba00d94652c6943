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
#   <prefix>/bin/selvioplayer-ctl                 the command client, for shortcuts (no Qt)
#   <prefix>/share/applications/selvioplayer.desktop
#   <prefix>/share/icons/hicolor/<N>x<N>/apps/selvioplayer.png
#   <prefix>/share/metainfo/gr.mernak.selvioplayer.metainfo.xml   for software centres
#   <prefix>/share/man/man1/selvioplayer.1.gz, selvioplayer-ctl.1.gz   made from each one's --help
#   <prefix>/share/doc/selvioplayer/copyright, changelog.gz
#
# All links are relative, so the tree works under any prefix and inside a package.

# Who makes the package and what it is: read by the manual page, the copyright file and CPack.
set(CPACK_PACKAGE_CONTACT "ΣέλβιοPlayer maintainers <selvioplayer@mernak.gr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cart wall jingle player for a radio studio")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.mernak.gr/")

set(SELVIO_PRIVATE_DIR lib/selvioplayer)
set(SELVIO_DATA_DIR share/selvioplayer)

# Built as Debian builds its packages: fortified C library calls where the optimiser can check
# them, and relocations read-only and bound at start.
target_compile_definitions(selvio_core PUBLIC $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
target_link_options(selvioplayer PRIVATE LINKER:-z,relro LINKER:-z,now)
target_link_options(selvioplayer-ctl PRIVATE LINKER:-z,relro LINKER:-z,now)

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
install(TARGETS selvioplayer-ctl RUNTIME DESTINATION bin)
install(FILES ${SELVIO_LINK_DIR}/private/db DESTINATION ${SELVIO_PRIVATE_DIR})
install(FILES ${SELVIO_LINK_DIR}/bin/selvioplayer DESTINATION bin)
install(FILES ${SELVIO_STOCK_SOUNDS} DESTINATION ${SELVIO_DATA_DIR}/db)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/selvioplayer.desktop DESTINATION share/applications)
install(DIRECTORY ${SELVIO_ICON_DIR}/ DESTINATION share/icons/hicolor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/gr.mernak.selvioplayer.metainfo.xml DESTINATION share/metainfo)

# Documents compressed as Debian wants them: gzip at its best, without a name or a time stamp.
function(selvio_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${target}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The manual page, made from the program's own --help and --version, which need no display,
# with the sections that --help does not hold.
find_program(SELVIO_HELP2MAN help2man)
if(NOT SELVIO_HELP2MAN)
  message(FATAL_ERROR "help2man is needed for the manual page (scripts/setup.sh installs it)")
endif()
# selvio_man_page(PROGRAM): the manual page of a program of the build, with the sections in
# packaging/PROGRAM.h2m.
function(selvio_man_page program)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            ${SELVIO_HELP2MAN} --no-info --section=1 --locale=C.UTF-8
            --name=${ARGN}
            --include=${CMAKE_SOURCE_DIR}/packaging/${program}.h2m
            --output=${page} $<TARGET_FILE:${program}>
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/${program}.h2m
    COMMENT "Writing the manual page from ${program} --help"
    VERBATIM)
  selvio_gzip(${page} ${page}.gz)
endfunction()
selvio_man_page(selvioplayer ${CPACK_PACKAGE_DESCRIPTION_SUMMARY})
selvio_man_page(selvioplayer-ctl "send a command to the running cart wall player")
set(SELVIO_MAN_PAGES ${CMAKE_BINARY_DIR}/man/selvioplayer.1.gz
  ${CMAKE_BINARY_DIR}/man/selvioplayer-ctl.1.gz)

selvio_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)

# Debian's machine-readable copyright, with the licence's text taken from LICENSE: the lines after
# its copyright line, each indented by one blank, an empty line written as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE SELVIO_LICENSE_TEXT)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" SELVIO_LICENSE_BODY "${SELVIO_LICENSE_TEXT}")
string(STRIP "${SELVIO_LICENSE_BODY}" SELVIO_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" SELVIO_LICENSE_BODY "${SELVIO_LICENSE_BODY}")
string(REPLACE "\n" "\n " SELVIO_LICENSE_BODY " ${SELVIO_LICENSE_BODY}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)

add_custom_target(selvio_documents ALL DEPENDS ${SELVIO_MAN_PAGES} ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${SELVIO_MAN_PAGES} DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DESTINATION share/doc/selvioplayer)

# The Debian package, from the same rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvioplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Mernak")
set(CPACK_PACKAGE_DESCRIPTION
  "One fixed window with fourteen stock jingle buttons and five user buttons\nwhose caption, colour and sound file the operator chooses. A press starts a\njingle at once; up to four play together, each with a stop overlay and a\nlevel meter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the executable links are found by dpkg-shlibdeps; Qt's platform plugins and the SDL
# and PulseAudio libraries are loaded at run time, so the packages that hold them are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsdl2-2.0-0, libpulse0")
include(CPack)
