# vt_discover_suites(<target> [PROPERTIES <name> <value>...])
#
# Registers one ctest test per googletest suite of <target>, named
# "<target>.<Suite>", running the suite's tests in one process (suites of
# parameterised tests get one test per case). A sanitizer
# build spends about half a second starting and leak-scanning each process,
# so one process per test cost more than the tests themselves; suites keep
# ctest's parallelism and a failure still names its suite. To run a single
# test, run the program with --gtest_filter.
#
# The list is remade whenever the program or the writer changes (the program
# is run with --gtest_list_tests), so adding a test needs no new configure.
set(VT_SUITE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/write_suite_tests.cmake)

function(vt_discover_suites target)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  string(REPLACE ";" "|" props "${arg_PROPERTIES}")
  # The Windows programs are listed and run through Wine.
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  add_custom_command(OUTPUT ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -D "EXE=$<TARGET_FILE:${target}>" -D "TARGET=${target}" -D "EMULATOR=${emulator}"
            -D "WORKDIR=${CMAKE_CURRENT_BINARY_DIR}" -D "OUT=${ctest_file}" -D "PROPS=${props}"
            -P ${VT_SUITE_SCRIPT}
    DEPENDS ${target} ${VT_SUITE_SCRIPT}
    VERBATIM)
  add_custom_target(${target}_suites ALL DEPENDS ${ctest_file})
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Tests that show windows, take the focus, send input or start the engine
# (whose instance mutex and settings are per Wine installation) each need a
# Wine environment to themselves. ctest hands each such test one of a few
# "desktops" (scripts/wine_env.sh turns the desktop's id into an environment
# of its own: its own prefix, wineserver and Xvfb), so that a few of them run
# side by side and beside the other tests, where running them one at a
# time left the processors waiting on their frames and boxes. ctest only
# does this when given the resource file written here
# (`--resource-spec-file <build>/wine_desktops.json`; scripts/run_tests.sh
# passes it).
set(VT_OWN_DESKTOP RESOURCE_GROUPS desktops:1)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  # nproc counts the processors this build may use (taskset), the host query all of them.
  execute_process(COMMAND nproc OUTPUT_VARIABLE vt_processors OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE vt_nproc_failed)
  if(vt_nproc_failed)
    cmake_host_system_information(RESULT vt_processors QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  # Half the processors, at most four: a whole-engine test mostly waits, but
  # its frames and boxes come late when two share one processor.
  math(EXPR vt_desktops "${vt_processors} / 2")
  if(vt_desktops LESS 1)
    set(vt_desktops 1)
  elseif(vt_desktops GREATER 4)
    set(vt_desktops 4)
  endif()
  set(vt_desktop_list "")
  foreach(i RANGE 1 ${vt_desktops})
    if(vt_desktop_list)
      string(APPEND vt_desktop_list ", ")
    endif()
    string(APPEND vt_desktop_list "{\"id\": \"${i}\", \"slots\": 1}")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine_desktops.json CONTENT
    "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"desktops\": [${vt_desktop_list}]}]}\n")
endif()
