# hk_add_library(NAME SOURCES ... [DEPS ...])
# A static library of one subsystem folder; its include root is src/.
function(hk_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE hk_warnings)
endfunction()

# hk_add_test(NAME SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest program per subsystem, registered with CTest as a single test. Labels: threaded
# (run under ThreadSanitizer too), lua (run under both Lua builds).
function(hk_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} hk_testsupport GTest::gtest GTest::gmock hk_warnings)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "HK_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data;HK_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
        LABELS "${ARG_LABELS}")
    add_dependencies(hk_tests ${name})
    # hk_tests_<label> builds only the programs of one label (the sanitizer and Lua 5.1 runs).
    foreach(label IN LISTS ARG_LABELS)
        if(NOT TARGET hk_tests_${label})
            add_custom_target(hk_tests_${label})
        endif()
        add_dependencies(hk_tests_${label} ${name})
    endforeach()
endfunction()

# hk_add_bench(NAME SOURCES ... [DEPS ...])
function(hk_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark hk_warnings)
endfunction()
