# Release package and the checks that need the whole build.
#
# The zip holds, in one top-level folder morvane-<version>-windows/, what a
# user drops into a viewer for each architecture, each beside the command-line
# host of the same architecture to try it with:
#   x64/  morvane.sph, its engine pdfium-morvane.dll (Windows x64), morvane.ini, morvane-host.exe (64-bit)
#   x86/  morvane.spi, its engine pdfium-morvane.dll (Windows x86), morvane.ini, morvane-host.exe (32-bit)
# Each engine is the engine's pdfium.dll of third_party/ under the module's
# name for it (MORVANE_ENGINE_FILE); no pdfium.dll is in the zip.
# and, once for both, the sample document, the guides, the licence and the
# engine's notices. The x64 build makes it (the "release" target, which builds
# just what goes in, the x86 build included) into the build folder; the x86
# build makes only its stripped binaries, which the x64 build packs.

# Installing and packing need only the packed files built, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Stripped copies of the module and the host go into the zip; the unstripped
# ones stay in bin/ for debugging.
set(MORVANE_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(MORVANE_PACKED_MODULE ${MORVANE_PACKAGE_DIR}/${MORVANE_MODULE_FILE})
set(MORVANE_PACKED_HOST ${MORVANE_PACKAGE_DIR}/morvane-host.exe)
add_custom_command(OUTPUT ${MORVANE_PACKED_MODULE} ${MORVANE_PACKED_HOST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVANE_PACKAGE_DIR}
  COMMAND ${CMAKE_STRIP} --strip-all -o ${MORVANE_PACKED_MODULE} $<TARGET_FILE:morvane>
  COMMAND ${CMAKE_STRIP} --strip-all -o ${MORVANE_PACKED_HOST} $<TARGET_FILE:morvane-host>
  DEPENDS morvane morvane-host
  COMMENT "Stripped module and host for the release")
add_custom_target(packed_binaries ALL DEPENDS ${MORVANE_PACKED_MODULE} ${MORVANE_PACKED_HOST})

# The host tests run the host program.
if(TARGET host_cli_test)
  add_dependencies(host_cli_test morvane-host)
endif()

if(NOT MORVANE_ARCH STREQUAL x64)
  return()
endif()

# The x86 build's packed binaries and engine (cmake/X86Build.cmake).
set(MORVANE_X86_PACKAGE_DIR ${CMAKE_BINARY_DIR}/x86/package)
set(MORVANE_X86_PDFIUM_DIR ${CMAKE_SOURCE_DIR}/third_party/pdfium-x86)

# The plain-text guide for Windows users, with Windows line ends.
set(MORVANE_PACKED_README ${MORVANE_PACKAGE_DIR}/README.txt)
configure_file(${CMAKE_SOURCE_DIR}/docs/README.txt ${MORVANE_PACKED_README} @ONLY NEWLINE_STYLE WIN32)

install(FILES ${MORVANE_PACKED_MODULE} ${MORVANE_PACKED_HOST} ${CMAKE_SOURCE_DIR}/docs/morvane.ini DESTINATION x64)
install(FILES ${MORVANE_PDFIUM_DIR}/pdfium.dll DESTINATION x64 RENAME ${MORVANE_ENGINE_FILE})
install(FILES ${MORVANE_X86_PACKAGE_DIR}/morvane.spi ${MORVANE_X86_PACKAGE_DIR}/morvane-host.exe
  ${CMAKE_SOURCE_DIR}/docs/morvane.ini DESTINATION x86)
install(FILES ${MORVANE_X86_PDFIUM_DIR}/pdfium.dll DESTINATION x86 RENAME ${MORVANE_ENGINE_FILE})
install(FILES ${MORVANE_OUT}/sample.pdf ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${MORVANE_PACKED_README}
  ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
# The engine's notices, without those of its Android, musl and V8 builds: we
# ship its Windows x64 and x86 builds, whose wheels carry the same notices.
install(DIRECTORY ${MORVANE_PDFIUM_DIR}/licenses/ DESTINATION licenses/pdfium
  PATTERN android EXCLUDE
  PATTERN v8_xfa EXCLUDE
  PATTERN pbin_musl EXCLUDE
  PATTERN cibw_musl EXCLUDE)

set(MORVANE_PACKAGE_NAME morvane-${PROJECT_VERSION}-windows)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR Hesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${MORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF pages as BMP images for Susie-plug-in viewers, 64-bit and 32-bit")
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
  COMMENT "Release package ${MORVANE_PACKAGE_NAME}.zip"
  VERBATIM)
add_dependencies(release packed_binaries sample)

# The zip, unpacked into a fresh folder, is what the guide promises: one
# top-level folder, the files it lists, stripped modules and hosts, only the
# engine's Windows notices, and each architecture's module driven from a host
# in another folder lists, checks and extracts the sample.
if(BUILD_TESTING)
  add_test(NAME release_zip_test
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/run_to_end.sh "^zip_test: .* works from a fresh folder "
            ${CMAKE_SOURCE_DIR}/tests/release/zip_test.sh ${CMAKE_BINARY_DIR} ${MORVANE_PACKAGE_NAME})
  # About 17 s: a few times that.
  set_tests_properties(release_zip_test PROPERTIES TIMEOUT 90)
endif()
