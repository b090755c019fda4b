# Fixture games and test data are made by our own native tools (assembler,
# pack writer). The Windows builds cannot build them for the host, so they
# run the ones of the native build, whose tools folder is given here.
set(VANTOR_HOST_TOOLS_DIR "${CMAKE_SOURCE_DIR}/build/native/tools" CACHE PATH
    "Folder holding the native builds of the project's tools")

# vt_host_tool(<var> <name>): path of a native tool, for add_custom_command.
# In the native build it is the tool's own target, so dependencies follow.
function(vt_host_tool var name)
  if(WIN32)
    set(${var} "${VANTOR_HOST_TOOLS_DIR}/${name}" PARENT_SCOPE)
  else()
    set(${var} "$<TARGET_FILE:${name}>" PARENT_SCOPE)
  endif()
endfunction()
