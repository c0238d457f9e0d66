# Run by CPack once the package is staged, before it is packed: every text file
# in it gets Windows line ends, for Notepad and the like, wherever it lies,
# the last line too (some of the engine's notices end without a line end, one
# is a single such line). Text files are those named *.txt, *.md, *.ini, *.ijg
# or LICENSE.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  get_filename_component(name "${path}" NAME)
  if(name MATCHES "\\.(txt|md|ini|ijg)$" OR name STREQUAL "LICENSE")
    file(READ "${path}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
      string(APPEND text "\n")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${path}" "${text}")
  endif()
endforeach()
