# Made-up level folders for the bundle tests and benchmarks; either may define it first.
if(NOT TARGET qm_bundle_fixture)
    qm_library(qm_bundle_fixture SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture_levels.cpp
               LIBS qm_bundle_writer)
endif()
