# The `levels` target: one level folder per entry of photos/photos.json, made by levelgen into
# ${CMAKE_BINARY_DIR}/content/levels/NNN/. Each level is its own build step that depends on its
# photograph and on levelgen, so only levels whose inputs changed are made again.
# Not part of ALL: `cmake --build <dir> --target levels`.
include_guard(GLOBAL)

include(Photos)
set(QM_PHOTOS_DIR ${PROJECT_SOURCE_DIR}/photos/images)
set(QM_LEVELS_DIR ${CMAKE_BINARY_DIR}/content/levels)

# With the sanitizers on, the leak checker's runtime can misread glibc's dynamic thread-local
# storage at exit and crash after a level was written (the same option is in the dev test preset).
set(_qm_levelgen levelgen)
if(QM_SANITIZE)
    set(_qm_levelgen ${CMAKE_COMMAND} -E env ASAN_OPTIONS=intercept_tls_get_addr=0 $<TARGET_FILE:levelgen>)
endif()

set(_qm_level_outputs "")
qm_read_photos(_qm_photo NEED slug photo KEYS seed)
set(_i 0)
while(_i LESS _qm_photo_COUNT)
    set(_level ${_qm_photo_${_i}_level})
    set(_photo ${_qm_photo_${_i}_photo})
    if(DEFINED _qm_photo_${_i}_seed)
        set(_seed_args --seed ${_qm_photo_${_i}_seed})
    else()
        set(_seed_args --slug ${_qm_photo_${_i}_slug})
    endif()
    if(_level LESS 10)
        set(_nnn 00${_level})
    elseif(_level LESS 100)
        set(_nnn 0${_level})
    else()
        set(_nnn ${_level})
    endif()
    set(_out ${QM_LEVELS_DIR}/${_nnn})
    add_custom_command(
        OUTPUT ${_out}/level.json
        COMMAND ${_qm_levelgen} --photo ${QM_PHOTOS_DIR}/${_photo} --level ${_level} ${_seed_args}
                --out ${_out}
        DEPENDS ${QM_PHOTOS_DIR}/${_photo} levelgen
        COMMENT "Level ${_nnn} from ${_photo}"
        VERBATIM)
    list(APPEND _qm_level_outputs ${_out}/level.json)
    math(EXPR _i "${_i} + 1")
endwhile()

add_custom_target(levels
    COMMAND levelgen summary --levels ${QM_LEVELS_DIR}
    DEPENDS ${_qm_level_outputs}
    COMMENT "Levels in ${QM_LEVELS_DIR}"
    VERBATIM)
