# Project-wide helpers: compiler settings for our own targets and the test/bench wrappers.
include_guard(GLOBAL)

# Warnings for code we write (not for what third-party headers do).
function(qm_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wno-missing-field-initializers)
    if(QM_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # GCC 12's optimiser reports these inside libstdc++'s own string and vector code once it is
    # inlined (GCC bugs 105329, 105651 and kin); they are false there. Optimised builds leave
    # them out; the dev build still checks them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE
            $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow
                                     -Wno-maybe-uninitialized>)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# qm_library(NAME SOURCES ... [LIBS ...]) — a static library of our own code.
function(qm_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    qm_target_defaults(${name})
    if(ARG_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
endfunction()

# qm_executable(NAME [PAGE] SOURCES ... [LIBS ...]) — in the browser build a program runs under
# node on the machine's files, unless it is a PAGE (then qm_web_page makes it one).
function(qm_executable name)
    cmake_parse_arguments(ARG "PAGE" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    qm_target_defaults(${name})
    if(EMSCRIPTEN AND NOT ARG_PAGE)
        qm_web_node(${name})
    endif()
    if(ARG_LIBS)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    endif()
endfunction()

# qm_test(NAME SOURCES ... [LIBS ...]) — a GoogleTest executable whose cases CTest lists one by one.
function(qm_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    qm_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(EMSCRIPTEN)
        qm_web_node(${name})
    endif()
    # testing::TempDir() is this build tree's own folder, so that tests of two build trees
    # (presets, checkouts) running at once never share a scratch folder in /tmp.
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/test-tmp)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TEST_TMPDIR=${PROJECT_BINARY_DIR}/test-tmp/")
endfunction()

# qm_bench(NAME SOURCES ... [LIBS ...]) — a Google Benchmark program (built in every preset, run by hand).
function(qm_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    qm_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# qm_fuzz(NAME SOURCES ... [LIBS ...] [CORPUS dir]) — a fuzz target: a file defining
# LLVMFuzzerTestOneInput. Built with clang and QM_FUZZ=ON (the `fuzz` preset) it is a libFuzzer
# binary; in every other build it is linked with a replay main and CTest runs it over the
# corpus folder, so the seeds and every crash found before stay tested.
function(qm_fuzz name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    qm_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(EMSCRIPTEN)
        qm_web_node(${name})
    endif()
    if(QM_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
        if(ARG_CORPUS)
            add_test(NAME ${name}_corpus COMMAND ${name} ${ARG_CORPUS})
        endif()
    endif()
endfunction()
