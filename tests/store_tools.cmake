# The real main window in a process of its own, for the store tests that kill it or limit its
# file sizes (tests/tools/store_tool.cpp).
add_executable(store_tool ${CMAKE_CURRENT_LIST_DIR}/tools/store_tool.cpp)
target_link_libraries(store_tool PRIVATE selvio_core)
foreach(test test_store_safety)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE SELVIO_STORE_TOOL="$<TARGET_FILE:store_tool>")
    add_dependencies(${test} store_tool)
  endif()
endforeach()
