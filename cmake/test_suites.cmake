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
