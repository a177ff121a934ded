# Fuzzing the reader of the progress text form (fuzz/run; replayed over its corpus otherwise).
if(TARGET qm_data)
    qm_fuzz(fuzz_game_from_string SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_game_from_string.cpp
            LIBS qm_data CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/fuzz_game_from_string)
endif()
