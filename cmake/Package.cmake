# Release package and the checks that need the whole build.
#
# The zip holds what a user drops into a viewer (the plug-in, the engine, a
# commented settings file, the sample document) and the documents that go with
# it: morvane-<version>-win64.zip, made by the "release" target (which builds
# just what goes in) into the build folder.

# Installing and packing need only the packed files built, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(FILES $<TARGET_FILE:morvane> DESTINATION .)
install(FILES ${MORVANE_PDFIUM_DIR}/pdfium.dll ${CMAKE_SOURCE_DIR}/docs/morvane.ini ${MORVANE_OUT}/sample.pdf
  ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION .)
install(DIRECTORY ${MORVANE_PDFIUM_DIR}/licenses/ DESTINATION licenses/pdfium)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR Hesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME morvane-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF pages as BMP images for 64-bit Susie-plug-in viewers")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

add_custom_target(release
  COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Release package morvane-${PROJECT_VERSION}-win64.zip"
  VERBATIM)
add_dependencies(release morvane sample)

# The host tests run the host program.
if(TARGET host_cli_test)
  add_dependencies(host_cli_test morvane-host)
endif()

# The zip, unpacked into a fresh folder, works: the host placed beside its
# files lists the sample through the unpacked plug-in and engine.
if(BUILD_TESTING)
  add_test(NAME release_zip_test
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/zip_test.sh ${CMAKE_BINARY_DIR} morvane-${PROJECT_VERSION}-win64)
endif()
