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
    # One label: a list would not survive the discovery script (every label after the
    # first would become a property name). `ctest -L` matches by regular expression, so
    # both -L ${name} and -L sanitize find "${name}-sanitize".
    set(label ${name})
    if(T_SANITIZE)
        string(APPEND label "-sanitize")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
                         PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT})
endfunction()
