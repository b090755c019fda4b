# Gives every fuzz target listed in LIST its seed folder under ROOT, so that
# targets whose seeds come from elsewhere still find the folder the seed
# maker's fresh output would otherwise lack.
file(STRINGS ${LIST} lines)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ ]+" name "${line}")
  if(name)
    file(MAKE_DIRECTORY ${ROOT}/${name})
  endif()
endforeach()
