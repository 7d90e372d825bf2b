# The window program, pelorin-telemetry, with its desktop entry, icon and
# MIME type. Included from the folder of the programs; once only, wherever
# it is included first.
include_guard(GLOBAL)

if(PELORIN_BUILD_GUI)
  add_executable(pelorin-telemetry ${CMAKE_CURRENT_LIST_DIR}/telemetry_main.cpp)
  target_link_libraries(pelorin-telemetry PRIVATE pelorin_ui)
  pelorin_layer_include_root(pelorin-telemetry app)
  # Run from its build, the first open dialog starts in the bundled samples.
  target_compile_definitions(pelorin-telemetry PRIVATE QT_NO_CAST_FROM_ASCII
                             PELORIN_BUILD_FOLDER="${PROJECT_BINARY_DIR}"
                             PELORIN_SAMPLES_FOLDER="${PROJECT_SOURCE_DIR}/samples")

  include(GNUInstallDirs)
  install(TARGETS pelorin-telemetry RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/desktop/pelorin-telemetry.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/desktop/pelorin-telemetry.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/desktop/pelorin-telemetry-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME pelorin-telemetry.xml)
endif()
