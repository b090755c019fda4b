# Draws every picture of a list file (lines "<file> <vtpicture arguments>",
# '#' starting a comment) into a folder.
# Usage: cmake -DVTPICTURE=<tool> -DLIST=<file> -DOUT=<folder> -P make_pictures.cmake
file(MAKE_DIRECTORY ${OUT})
file(STRINGS ${LIST} lines)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words name)
  execute_process(COMMAND ${VTPICTURE} ${OUT}/${name} ${words} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "vtpicture could not draw ${name}")
  endif()
endforeach()
