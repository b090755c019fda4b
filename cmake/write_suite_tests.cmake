# Run by vt_discover_suites after a test program links: lists its suites and
# writes the ctest file that registers one test per suite, or one per test
# for suites of parameterised tests (those run each case over large tables,
# and a whole suite of them would run for minutes in one process).
execute_process(COMMAND ${EMULATOR} "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}")
endif()
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "|" ";" props "${PROPS}")
set(command "")
foreach(part IN LISTS EMULATOR ITEMS "${EXE}")
  string(APPEND command " [==[${part}]==]")
endforeach()
set(property_text " [==[WORKING_DIRECTORY]==] [==[${WORKDIR}]==]")
foreach(p IN LISTS props)
  string(APPEND property_text " [==[${p}]==]")
endforeach()

set(script "")
set(count 0)
macro(vt_register name filter)
  string(APPEND script "add_test([==[${name}]==]${command} [==[--gtest_filter=${filter}]==])\n"
                       "set_tests_properties([==[${name}]==] PROPERTIES${property_text})\n")
  math(EXPR count "${count} + 1")
endmacro()
macro(vt_flush_suite)
  if(suite)
    if(parameterised)
      foreach(t IN LISTS suite_tests)
        vt_register("${TARGET}.${suite}.${t}" "${suite}.${t}")
      endforeach()
    else()
      vt_register("${TARGET}.${suite}" "${suite}.*")
    endif()
  endif()
endmacro()

set(suite "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines are the unindented ones ending in '.', perhaps followed by a
  # "# TypeParam = ..." comment; test lines are indented, perhaps followed by
  # a "# GetParam() = ..." comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    vt_flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(suite_tests "")
    set(parameterised OFF)
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    list(APPEND suite_tests "${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_1 MATCHES "/")
      set(parameterised ON)
    endif()
  endif()
endforeach()
vt_flush_suite()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXE} lists no tests:\n${listing}")
endif()
file(WRITE "${OUT}" "${script}")
