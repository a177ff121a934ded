# Fails when a tracked C++ source is not clang-format clean. Run as a CTest test.
find_program(CLANG_FORMAT clang-format REQUIRED)
execute_process(COMMAND git ls-files -- *.h *.cpp *.hpp *.cc
                WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE files
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(STATUS "not a git checkout: format check skipped")
    return()
endif()
string(REPLACE "\n" ";" files "${files}")
if(files)
    execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "clang-format: the files above need formatting (clang-format -i FILE)")
    endif()
endif()
