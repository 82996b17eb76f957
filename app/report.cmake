# KioskReport: the usage report from session logs, a console program built natively and for
# Windows from core/report (included from the top-level CMakeLists.txt).
if(WIN32)
  add_executable(KioskReport ${CMAKE_CURRENT_LIST_DIR}/report_main.cpp ${CMAKE_CURRENT_LIST_DIR}/report.rc)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/report.rc APPEND PROPERTY INCLUDE_DIRECTORIES
      ${CMAKE_CURRENT_LIST_DIR} ${KIOSK_GENERATED_INCLUDE})
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/report.rc APPEND PROPERTY OBJECT_DEPENDS
      ${CMAKE_CURRENT_LIST_DIR}/version_info.rc2 ${KIOSK_GENERATED_INCLUDE}/kiosk_version.h)
  # wmain entry: paths arrive as UTF-16.
  target_link_options(KioskReport PRIVATE -municode)
  # The one header-only helper of the Windows layer it uses: the library search set at its start.
  target_include_directories(KioskReport PRIVATE ${CMAKE_SOURCE_DIR}/win32)
else()
  add_executable(KioskReport ${CMAKE_CURRENT_LIST_DIR}/report_main.cpp)
endif()
target_include_directories(KioskReport PRIVATE ${KIOSK_GENERATED_INCLUDE})
target_link_libraries(KioskReport PRIVATE kiosk_core)
