# npl_add_gtest(NAME SOURCES ... LIBS ... [QT])
# One test executable, its cases discovered by CTest. QT links the test main
# that creates a QApplication (offscreen unless a platform is already set).
function(npl_add_gtest name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE npl_test_main_qt ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE npl_test_main ${T_LIBS})
  endif()
  target_compile_definitions(${name} PRIVATE
    NPL_TESTDATA_DIR="${NPL_TESTDATA_DIR}"
    NPL_ALLOW_MISSING_TESTDATA=$<BOOL:${NPL_ALLOW_MISSING_TESTDATA}>
    NPL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;NPL_TESTDATA_DIR=${NPL_TESTDATA_DIR}")
endfunction()

# npl_add_fuzzer(NAME SOURCES ... LIBS ... SEEDS dir-or-file ...)
# With FUZZ=ON the harness becomes a libFuzzer target; it is always built as a
# replay test that CTest runs over its seed files, so CI runs every harness.
function(npl_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  # A seed folder that is missing fails the replay, so that the public test
  # images cannot drop out of CI unnoticed; with NPL_ALLOW_MISSING_TESTDATA it
  # is passed over, and a replay left with no seed at all is skipped (77).
  set(allow)
  if(NPL_ALLOW_MISSING_TESTDATA)
    set(allow --allow-missing)
  endif()
  add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${allow} ${F_SEEDS})
  set_tests_properties(fuzz_replay.${name} PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(FUZZ)
    add_executable(${name}_fuzzer ${F_SOURCES})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${F_LIBS})
  endif()
endfunction()
