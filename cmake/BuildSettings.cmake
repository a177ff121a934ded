# The build settings that identify the game at its outside services: one CMake cache option
# each, written into one generated header (build_settings.h) that the game's code includes.
# Development runs override them at run time (--content-url / $QM_CONTENT_URL).
include_guard(GLOBAL)
set(QM_CONTENT_BASE_URL "http://127.0.0.1:8080/" CACHE STRING
    "The content server's base URL; ends with / (the bundle name is appended to it)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(qm_build_settings INTERFACE)
target_include_directories(qm_build_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)
