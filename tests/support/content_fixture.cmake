# Test bundles and content folders for the download tests (tests/support/content_fixture.h).
if(NOT TARGET qm_content_fixture)
    include(${PROJECT_SOURCE_DIR}/tests/tools/bundle/fixture.cmake)
    qm_library(qm_content_fixture SOURCES ${CMAKE_CURRENT_LIST_DIR}/content_fixture.cpp
               LIBS qm_bundle_fixture qm_bundle_writer)
endif()
if(NOT TARGET make_test_content)
    qm_executable(make_test_content SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_test_content.cpp
                  LIBS qm_content_fixture)
endif()
if(NOT TARGET slow_server)
    qm_executable(slow_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/slow_server.cpp LIBS Threads::Threads)
endif()
