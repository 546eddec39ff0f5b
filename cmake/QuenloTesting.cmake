include(GoogleTest)

# quenlo_add_gtest(NAME SOURCES ... [LIBS ...] [SANITIZE] [TIMEOUT seconds])
# One GoogleTest program; each of its tests becomes a ctest test. SANITIZE labels the
# tests "sanitize", so that `make test-asan` runs them again under ASan and UBSan.
function(quenlo_add_gtest name)
    cmake_parse_arguments(T "SANITIZE" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(QUENLO_SANITIZE AND NOT T_SANITIZE)
        return()
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    set(labels ${name})
    if(T_SANITIZE)
        list(APPEND labels sanitize)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${T_TIMEOUT})
    # gtest_discover_tests flattens a list given in PROPERTIES, so that only the first label
    # would stick. The labels are set by a script that ctest runs after the discovered tests
    # have been added; the discovery names them in the variable ${name}_TESTS.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_script}
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()
