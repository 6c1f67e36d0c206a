# SPDX-License-Identifier: GPL-3.0-or-later
# One helper registers every test, so that all of them run with the same
# environment: no display needed, and never the user's own settings. Each
# test's processes carry QUILLORN_TEST_TREE, by which the leftover_processes
# test, run after all the others, finds any that outlived their test. Each
# test is labelled with its folder below tests/ (listing, cli, faults, ...),
# so that `ctest -L` picks a part of them.
#
#   quillorn_add_test(name SOURCES ... LIBRARIES ...)    a QtTest binary, offscreen
#   quillorn_add_test(name SCRIPT file [ARGS ...])       a script run as it is; it
#       brings its own display, and exit code 77 marks it skipped
function(quillorn_add_test name)
    cmake_parse_arguments(ARG "" "SCRIPT" "SOURCES;LIBRARIES;ARGS" ${ARGN})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" label "${folder}")
    if(ARG_SCRIPT)
        add_test(NAME ${name} COMMAND ${ARG_SCRIPT} ${ARG_ARGS})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "LC_ALL=C.UTF-8;QUILLORN_TEST_TREE=${PROJECT_BINARY_DIR}"
            TIMEOUT 300 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED quillorn_processes
            LABELS "${label}")
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    set(env "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8" "QUILLORN_TEST_TREE=${PROJECT_BINARY_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300
        FIXTURES_REQUIRED quillorn_processes LABELS "${label}")
endfunction()
