# Release package and the checks that need the whole build.
#
# The zip holds what a user drops into a viewer (the plug-in, the engine, a
# commented settings file, the sample document), the command-line host to try
# it with, and the documents that go with it, all in one top-level folder:
# morvane-<version>-win64.zip, made by the "release" target (which builds just
# what goes in) into the build folder.

# Installing and packing need only the packed files built, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Stripped copies of the module and the host go into the zip; the unstripped
# ones stay in bin/ for debugging.
set(MORVANE_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(MORVANE_PACKED_MODULE ${MORVANE_PACKAGE_DIR}/morvane.sph)
set(MORVANE_PACKED_HOST ${MORVANE_PACKAGE_DIR}/morvane-host.exe)
add_custom_command(OUTPUT ${MORVANE_PACKED_MODULE} ${MORVANE_PACKED_HOST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVANE_PACKAGE_DIR}
  COMMAND ${CMAKE_STRIP} --strip-all -o ${MORVANE_PACKED_MODULE} $<TARGET_FILE:morvane>
  COMMAND ${CMAKE_STRIP} --strip-all -o ${MORVANE_PACKED_HOST} $<TARGET_FILE:morvane-host>
  DEPENDS morvane morvane-host
  COMMENT "Stripped module and host for the release")
add_custom_target(packed_binaries ALL DEPENDS ${MORVANE_PACKED_MODULE} ${MORVANE_PACKED_HOST})

# The plain-text guide for Windows users, with Windows line ends.
set(MORVANE_PACKED_README ${MORVANE_PACKAGE_DIR}/README.txt)
configure_file(${CMAKE_SOURCE_DIR}/docs/README.txt ${MORVANE_PACKED_README} @ONLY NEWLINE_STYLE WIN32)

install(FILES ${MORVANE_PACKED_MODULE} ${MORVANE_PACKED_HOST} DESTINATION .)
install(FILES ${MORVANE_PDFIUM_DIR}/pdfium.dll ${CMAKE_SOURCE_DIR}/docs/morvane.ini ${MORVANE_OUT}/sample.pdf
  ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${MORVANE_PACKED_README} ${CMAKE_SOURCE_DIR}/LICENSE
  DESTINATION .)
# The engine's notices, without those of its Android, musl and V8 builds: we
# ship the Windows x64 build.
install(DIRECTORY ${MORVANE_PDFIUM_DIR}/licenses/ DESTINATION licenses/pdfium
  PATTERN android EXCLUDE
  PATTERN v8_xfa EXCLUDE
  PATTERN pbin_musl EXCLUDE
  PATTERN cibw_musl EXCLUDE)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR Hesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME morvane-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF pages as BMP images for 64-bit Susie-plug-in viewers")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR "")
# Every text file in the zip with Windows line ends.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/WindowsLineEnds.cmake)
include(CPack)

add_custom_target(release
  COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Release package morvane-${PROJECT_VERSION}-win64.zip"
  VERBATIM)
add_dependencies(release packed_binaries sample)

# The host tests run the host program.
if(TARGET host_cli_test)
  add_dependencies(host_cli_test morvane-host)
endif()

# The zip, unpacked into a fresh folder, is what the guide promises: one
# top-level folder, the files it lists, a stripped module, only the engine's
# Windows notices, and the host in it lists, checks and extracts the sample.
if(BUILD_TESTING)
  add_test(NAME release_zip_test
    COMMAND ${CMAKE_SOURCE_DIR}/tests/release/zip_test.sh ${CMAKE_BINARY_DIR} morvane-${PROJECT_VERSION}-win64)
endif()
