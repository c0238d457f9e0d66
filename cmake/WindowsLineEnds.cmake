# Run by CPack once the package is staged, before it is packed: every text file
# in it gets Windows line ends, for Notepad and the like, wherever it lies.
# Text files are those named *.txt, *.md, *.ini, *.ijg or LICENSE.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  get_filename_component(name "${path}" NAME)
  if(name MATCHES "\\.(txt|md|ini|ijg)$" OR name STREQUAL "LICENSE")
    file(READ "${path}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${path}" "${text}")
  endif()
endforeach()
