include(GoogleTest)

# The deadline every wait of the tests shares (tests/support/deadline.h).
add_library(quenlo_test_deadline INTERFACE)
target_include_directories(quenlo_test_deadline INTERFACE ${PROJECT_SOURCE_DIR}/tests/support)

# What many tests share: running a shell command and a scratch folder of their own.
add_library(quenlo_test_support STATIC
    ${PROJECT_SOURCE_DIR}/tests/support/command.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/scratch_folder.cpp)
target_include_directories(quenlo_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)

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
    target_link_libraries(${name} PRIVATE ${T_LIBS} quenlo_test_deadline quenlo_test_support
                          GTest::gtest_main GTest::gmock)
    set(labels ${name})
    if(T_SANITIZE)
        list(APPEND labels sanitize)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${T_TIMEOUT})
    # The labels are given apart: gtest_discover_tests' PROPERTIES splits a list value into
    # separate properties, which would leave the tests without the "sanitize" label.
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file}
         "if(${name}_TESTS)\n"
         "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# quenlo_use_engine_test_environment(NAME)
# Runs test program NAME against the engine tests' environment: the registry with the
# rotation filter and the MPEG-4 decoder registered, a GUI application, channel files
# split from simulator recordings (fixtures in NAME's own build folder) and the engine's
# test helpers.
function(quenlo_use_engine_test_environment name)
    if(NOT TARGET ${name})
        return()
    endif()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine/engine_environment.cpp)
    target_link_libraries(${name} PRIVATE engine_test_support)
    target_compile_definitions(${name} PRIVATE
        QVR_SYNTH="$<TARGET_FILE:qvr-synth>"
        QUENLO_SPLIT="$<TARGET_FILE:quenlo-split>"
        QUENLO_REGSVR="$<TARGET_FILE:quenlo-regsvr>"
        VELMORA_MODULE="$<TARGET_FILE:velmora>"
        CODECPACK_MODULE="$<TARGET_FILE:quenlo-mpeg4>"
        ENGINE_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}/fixtures")
    add_dependencies(${name} qvr-synth quenlo-split quenlo-regsvr velmora quenlo-mpeg4)
endfunction()
