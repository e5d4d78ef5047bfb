# Suites of the local school service: each runs kivo_devservice over HTTPS
# on loopback through kivo::test::DevService.
foreach(suite auth sync lease admin hostile)
  kivo_add_test(tst_devservice_${suite}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_${suite}.cpp
    LABELS devservice)
endforeach()

# The demo content and the grading rules, checked in-process.
kivo_add_test(tst_devservice_content
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_content.cpp
  LIBS kivo_devservice_core kivo_domain
  LABELS devservice)

kivo_add_test(tst_devservice_connections
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_connections.cpp
  LIBS kivo_devservice_core
  LABELS devservice)

kivo_add_test(tst_devservice_clock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_clock.cpp
  LIBS kivo_devservice_core
  LABELS devservice)

# The preview videos: MP4 lengths, the clip each lesson is served and the
# manifest against the content; reads the clips the build rendered.
kivo_add_test(tst_devservice_previews
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devservice_previews.cpp
  LIBS kivo_devservice_core
  LABELS devservice)
add_dependencies(tst_devservice_previews kivo_devvideo)
target_compile_definitions(tst_devservice_previews PRIVATE
  KIVO_PREVIEW_CLIPS="${KIVO_DEV_MEDIA}"
  KIVO_PREVIEW_MANIFEST="${PROJECT_SOURCE_DIR}/devservice/media/previews.json")
