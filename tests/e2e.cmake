# End-to-end test: the built program under a real X server (Xvfb) with a window manager, driven
# only from outside (xdotool presses, screenshots, the close box) while SDL's disk driver records
# what it plays. Two small helpers make the test's sound files and read/write its settings file.
add_executable(make_test_sound ${CMAKE_CURRENT_LIST_DIR}/tools/make_test_sound.cpp)
target_link_libraries(make_test_sound PRIVATE PkgConfig::SNDFILE selvio_warnings)

add_executable(e2e_settings ${CMAKE_CURRENT_LIST_DIR}/tools/e2e_settings.cpp)
target_link_libraries(e2e_settings PRIVATE Qt6::Core selvio_warnings)

# The Debian interpreter: the script uses its standard library only.
find_program(SELVIO_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(SELVIO_PYTHON3 NAMES python3)
if(NOT SELVIO_PYTHON3)
  message(WARNING "python3 not found: the end-to-end test is not registered (scripts/setup.sh installs it)")
  return()
endif()

add_custom_target(e2e_tools ALL DEPENDS make_test_sound e2e_settings selvioplayer stock_jingles)
add_test(NAME e2e_test
  COMMAND ${SELVIO_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/e2e/e2e_test.py
    --player $<TARGET_FILE:selvioplayer>
    --make-sound $<TARGET_FILE:make_test_sound>
    --settings-tool $<TARGET_FILE:e2e_settings>
    --work-dir ${CMAKE_CURRENT_BINARY_DIR}/e2e_work)
# The script ends itself well within this; the timeout only guards against the unforeseen.
set_tests_properties(e2e_test PROPERTIES TIMEOUT 300 LABELS e2e RUN_SERIAL TRUE)
