# vt_assemble_game(TARGET <name> SOURCE_DIR <dir> OUTPUT_DIR <dir>
#                  [PROJECT <file>] [KEY <hex8>])
#
# Assembles the fixture game whose project file is <dir>/project.vtp (or
# PROJECT) into <OUTPUT_DIR>/vtbin/*.vbn at build time, through a custom
# target <name>. Works in the native build (the vtasm target) and in the
# Windows builds (the native build's vtasm, see VANTOR_HOST_TOOLS_DIR).
# Every file of SOURCE_DIR is a dependency, so editing a script re-assembles.
# The variable <name>_OUTPUT_DIR is set in the caller's scope.
include_guard(GLOBAL)
set(VTASM_DEFINITIONS_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE INTERNAL "")

function(vt_assemble_game)
  cmake_parse_arguments(ARG "" "TARGET;SOURCE_DIR;OUTPUT_DIR;PROJECT;KEY" "" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_SOURCE_DIR OR NOT ARG_OUTPUT_DIR)
    message(FATAL_ERROR "vt_assemble_game needs TARGET, SOURCE_DIR and OUTPUT_DIR")
  endif()
  if(NOT ARG_PROJECT)
    set(ARG_PROJECT "${ARG_SOURCE_DIR}/project.vtp")
  endif()
  vt_host_tool(vtasm_path vtasm)
  set(key_args)
  if(ARG_KEY)
    set(key_args --key ${ARG_KEY})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_SOURCE_DIR}/*")
  set(definitions
    "${VTASM_DEFINITIONS_DIR}/commands.txt"
    "${VTASM_DEFINITIONS_DIR}/builtins.txt"
    "${VTASM_DEFINITIONS_DIR}/errors.txt")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.assembled")
  set(tool_dep)
  if(NOT WIN32)
    set(tool_dep vtasm)
  else()
    set(tool_dep "${vtasm_path}")
  endif()
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${vtasm_path}" -q ${key_args} "${ARG_PROJECT}" "${ARG_OUTPUT_DIR}"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${sources} ${definitions} ${tool_dep}
    COMMENT "Assembling ${ARG_TARGET} into ${ARG_OUTPUT_DIR}/vtbin"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${stamp}")
  set(${ARG_TARGET}_OUTPUT_DIR "${ARG_OUTPUT_DIR}" PARENT_SCOPE)
endfunction()
