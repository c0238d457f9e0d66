# The module for 32-bit hosts: the same sources configured with the i686
# toolchain into x86/ of this build folder, built whenever this build is, and
# its tests (named *.x86) run by this build's `ctest` beside the x64 ones. The
# x86 build has its own Wine prefix (x86/wineprefix), locale and small file
# systems, so the two suites can run at the same time.
# MORVANE_BUILD_X86 (on by default) is the top-level CMakeLists' option.
if(NOT MORVANE_BUILD_X86)
  return()
endif()

# Its engine is checked here, at the first configure, as this build's own is:
# the x86 build itself is configured only when it is first built.
set(MORVANE_X86_PDFIUM_DIR ${CMAKE_SOURCE_DIR}/third_party/pdfium-x86 CACHE PATH "Folder holding pdfium.dll of the x86 build")
if(NOT EXISTS ${MORVANE_X86_PDFIUM_DIR}/pdfium.dll)
  # One line (the leading space keeps CMake from wrapping it).
  message(FATAL_ERROR " pdfium.dll is not in ${MORVANE_X86_PDFIUM_DIR}: run ./scripts/setup.sh first, which fetches it (or configure with -DMORVANE_BUILD_X86=OFF)")
endif()

include(ExternalProject)
set(MORVANE_X86_BUILD_DIR ${CMAKE_BINARY_DIR}/x86)
ExternalProject_Add(morvane_x86
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${MORVANE_X86_BUILD_DIR}
  PREFIX ${CMAKE_BINARY_DIR}/x86-steps
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-i686.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DBUILD_TESTING=${BUILD_TESTING}
    -DMORVANE_PDFIUM_DIR=${MORVANE_X86_PDFIUM_DIR}
    -DMORVANE_OTHER_MODULE=${MORVANE_OUT}/${MORVANE_MODULE_FILE}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD OFF)
# morvane_x86-main builds the x86 module and host alone, without the tests:
# what the main job runs. (With make, as a make of the same run, sharing its
# jobs, as the whole x86 build does.)
if(CMAKE_GENERATOR MATCHES "Make")
  set(_x86_main_build $(MAKE) morvane morvane-host)
else()
  set(_x86_main_build ${CMAKE_COMMAND} --build . --target morvane morvane-host)
endif()
ExternalProject_Add_Step(morvane_x86 main
  COMMAND ${_x86_main_build}
  WORKING_DIRECTORY ${MORVANE_X86_BUILD_DIR}
  DEPENDEES configure
  ALWAYS TRUE
  EXCLUDE_FROM_MAIN TRUE
  COMMENT "The x86 module and host")
ExternalProject_Add_StepTargets(morvane_x86 main)
# The release packs the x86 build's module, host and engine too.
if(TARGET release)
  add_dependencies(release morvane_x86)
endif()

# `ctest` here also runs the tests of x86/ (read once that build is configured).
set(MORVANE_X86_TESTS ${CMAKE_BINARY_DIR}/x86-tests.cmake)
file(WRITE ${MORVANE_X86_TESTS}
  "if(EXISTS \"${MORVANE_X86_BUILD_DIR}/CTestTestfile.cmake\")\n  subdirs(\"x86\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${MORVANE_X86_TESTS})
