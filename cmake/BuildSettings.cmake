# The build settings that identify the game at its outside services: one CMake cache option
# each, written into one generated header (build_settings.h) that the game's code includes.
# Development runs override them at run time (--content-url / $QM_CONTENT_URL).
include_guard(GLOBAL)
set(QM_CONTENT_BASE_URL "http://127.0.0.1:8080/" CACHE STRING
    "The content server's base URL; ends with / (the bundle name is appended to it)")
# The game's six achievements, in the order FirstLevelCompleted, StoreModeCompleted,
# HardModeCompleted, StoreModeCompletedAll, HardModeCompletedAll, AllCompleted: 18 letters or
# digits each. The services server accepts reports for these by default.
set(QM_ACHIEVEMENT_IDS
    "QMach1FirstLevel00,QMach2StoryMode000,QMach3HardMode0000,QMach4StoryStars00,QMach5HardStars000,QMach6Everything00"
    CACHE STRING "The six achievement identifiers, separated by commas")
# The game-services API (quillmoss-server's /api/); empty: the content server's base URL.
set(QM_SERVICES_BASE_URL "" CACHE STRING "The game-services base URL; ends with / (empty: the content server's)")
set(QM_PRIVACY_POLICY_URL "http://127.0.0.1:8080/privacy.html" CACHE STRING
    "The privacy-policy page the main menu opens")
set(QM_SERVICE_NAME "Quillmoss Sign In" CACHE STRING
    "The game service's name as the sign-in texts show it")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(qm_build_settings INTERFACE)
target_include_directories(qm_build_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)
