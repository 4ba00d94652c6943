# The install rules and the Debian package, checked on a scratch prefix and a scratch root.
add_test(NAME install_prefix
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/scratch/install_prefix)
set_tests_properties(install_prefix PROPERTIES TIMEOUT 120 LABELS slow)

add_test(NAME install_deb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_deb.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/scratch/install_deb ${PROJECT_VERSION})
set_tests_properties(install_deb PROPERTIES TIMEOUT 300 LABELS slow)
