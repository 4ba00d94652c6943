# The Greek catalogue for Qt's own dialogs: compiled from its source with Qt's lrelease and built
# into the core library as the resource :/i18n/qt_dialogs_el.qm.
find_program(SELVIO_LRELEASE NAMES lrelease lrelease-qt6
  HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} /usr/lib/qt6/bin)
if(NOT SELVIO_LRELEASE)
  message(FATAL_ERROR "Qt's lrelease is needed for the Greek dialogs (Debian package qt6-l10n-tools, "
                      "installed by scripts/setup.sh)")
endif()

set(SELVIO_TRANSLATION_DIR ${CMAKE_BINARY_DIR}/i18n)
set(SELVIO_DIALOG_CATALOGUE ${SELVIO_TRANSLATION_DIR}/qt_dialogs_el.qm)
add_custom_command(OUTPUT ${SELVIO_DIALOG_CATALOGUE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SELVIO_TRANSLATION_DIR}
  COMMAND ${SELVIO_LRELEASE} -silent -nounfinished ${CMAKE_CURRENT_LIST_DIR}/qt_dialogs_el.ts
          -qm ${SELVIO_DIALOG_CATALOGUE}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/qt_dialogs_el.ts
  COMMENT "Compiling the Greek catalogue of Qt's dialogs"
  VERBATIM)
qt_add_resources(selvio_core dialog_translation
  PREFIX /i18n
  BASE ${SELVIO_TRANSLATION_DIR}
  FILES ${SELVIO_DIALOG_CATALOGUE})
