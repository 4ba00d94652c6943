# The main picture's ground, painted at build time and compiled into the core library's
# resources (resources/baked_pictures.h). Ratios in hundredths: the screens most studios have.
# Any other ratio is painted when the window first shows.
set(SELVIO_BAKED_RATIOS 100 200)
set(SELVIO_BAKED_DIR ${CMAKE_BINARY_DIR}/baked/main-ground)

add_executable(bake_pictures ${CMAKE_SOURCE_DIR}/resources/tools/bake_pictures.cpp
  ${CMAKE_SOURCE_DIR}/resources/baked_pictures.cpp
  ${CMAKE_SOURCE_DIR}/resources/picture_painting.cpp
  ${CMAKE_SOURCE_DIR}/resources/stock_icons.cpp
  ${CMAKE_SOURCE_DIR}/resources/fonts.cpp)
target_include_directories(bake_pictures PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bake_pictures PRIVATE Qt6::Gui selvio_warnings)

# Each file is named by its ratio in hundredths, as bakedGroundName names it.
set(SELVIO_BAKED_FILES)
foreach(ratio ${SELVIO_BAKED_RATIOS})
  list(APPEND SELVIO_BAKED_FILES ${SELVIO_BAKED_DIR}/${ratio})
endforeach()
add_custom_command(OUTPUT ${SELVIO_BAKED_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SELVIO_BAKED_DIR}
  COMMAND bake_pictures ${SELVIO_BAKED_DIR} ${SELVIO_BAKED_RATIOS}
  DEPENDS bake_pictures
  COMMENT "Painting the main picture's ground")
# The ratio 1, most studios' screens, is kept as it is (1.5 MB): read straight from the program's
# image, where unpacking it would cost ~3 ms before the first paint. The others are packed with
# zstd (~650 kB at the ratio 2, unpacked in ~11 ms against ~65 ms of painting).
foreach(ratio ${SELVIO_BAKED_RATIOS})
  if(ratio EQUAL 100)
    set(packing --no-compress)
  else()
    set(packing --compress-algo zstd --compress 19)
  endif()
  qt_add_resources(selvio_core baked_ground_${ratio}
    PREFIX /baked/main-ground
    BASE ${SELVIO_BAKED_DIR}
    FILES ${SELVIO_BAKED_DIR}/${ratio}
    OPTIONS ${packing})
endforeach()
