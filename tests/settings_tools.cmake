# The real main window in a process of its own, for the settings file's tests that kill it or limit
# its file sizes (tests/tools/settings_tool.cpp).
add_executable(settings_tool ${CMAKE_CURRENT_LIST_DIR}/tools/settings_tool.cpp)
target_link_libraries(settings_tool PRIVATE selvio_core)
foreach(test test_settings_safety)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE SELVIO_SETTINGS_TOOL="$<TARGET_FILE:settings_tool>")
    add_dependencies(${test} settings_tool)
  endif()
endforeach()
