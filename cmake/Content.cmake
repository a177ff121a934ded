# The `content` target (not built by default): packs the generated level folders
# (${CMAKE_BINARY_DIR}/content/levels, made by the `levels` target) into the bundle and its
# manifest in ${CMAKE_BINARY_DIR}/content/serve, the folder quillmoss-server serves. The bundle
# tool writes a depfile naming every file it read, so the step runs again only when a level
# changed.
include_guard(GLOBAL)

set(QM_LEVELS_DIR ${CMAKE_BINARY_DIR}/content/levels)
# The photographs go in as levelgen wrote them (0); a quality re-encodes them, which only pays
# if levelgen's are too large for the bundle budget (25 MB for 99 levels).
# Either can be set with -D when configuring.
if(NOT DEFINED QM_BUNDLE_PHOTO_QUALITY)
    set(QM_BUNDLE_PHOTO_QUALITY 0)
endif()
if(NOT DEFINED QM_BUNDLE_OVERLAY_QUALITY)
    set(QM_BUNDLE_OVERLAY_QUALITY 85)
endif()
set(QM_SERVE_DIR ${CMAKE_BINARY_DIR}/content/serve)

if(TARGET levels AND TARGET bundle)
    add_custom_command(
        OUTPUT ${QM_SERVE_DIR}/levels ${QM_SERVE_DIR}/levels.manifest
        COMMAND bundle --levels ${QM_LEVELS_DIR} --out ${QM_SERVE_DIR}
                --photo-quality ${QM_BUNDLE_PHOTO_QUALITY}
                --overlay-quality ${QM_BUNDLE_OVERLAY_QUALITY} --depfile ${CMAKE_BINARY_DIR}/content/levels.d
        DEPENDS bundle levels
        DEPFILE ${CMAKE_BINARY_DIR}/content/levels.d
        COMMENT "Packing the levels into content/serve/levels"
        VERBATIM)
    add_custom_target(content DEPENDS ${QM_SERVE_DIR}/levels ${QM_SERVE_DIR}/levels.manifest)
endif()
