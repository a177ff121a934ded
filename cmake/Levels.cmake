# The `levels` target: one level folder per entry of photos/photos.json, made by levelgen into
# ${CMAKE_BINARY_DIR}/content/levels/NNN/. Each level is its own build step that depends on its
# photograph and on levelgen, so only levels whose inputs changed are made again.
# Not part of ALL: `cmake --build <dir> --target levels`.
include_guard(GLOBAL)

set(QM_PHOTOS_JSON ${PROJECT_SOURCE_DIR}/photos/photos.json)
set(QM_PHOTOS_DIR ${PROJECT_SOURCE_DIR}/photos/images)
set(QM_LEVELS_DIR ${CMAKE_BINARY_DIR}/content/levels)

set(_qm_level_outputs "")
if(EXISTS ${QM_PHOTOS_JSON})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QM_PHOTOS_JSON})
    file(READ ${QM_PHOTOS_JSON} _qm_photos)
    string(JSON _qm_type ERROR_VARIABLE _qm_err TYPE "${_qm_photos}")
    if(_qm_err)
        message(FATAL_ERROR "photos/photos.json is not valid JSON: ${_qm_err}")
    endif()
    set(_qm_list "")  # JSON path of the list: top-level array, or the "photos" member
    if(NOT _qm_type STREQUAL "ARRAY")
        set(_qm_list photos)
    endif()
    string(JSON _qm_count ERROR_VARIABLE _qm_err LENGTH "${_qm_photos}" ${_qm_list})
    if(_qm_err)
        message(FATAL_ERROR "photos/photos.json holds no list of photographs: ${_qm_err}")
    endif()
    if(_qm_count GREATER 0)
        math(EXPR _qm_last "${_qm_count} - 1")
        foreach(_i RANGE ${_qm_last})
            string(JSON _level ERROR_VARIABLE _qm_err GET "${_qm_photos}" ${_qm_list} ${_i} level)
            string(JSON _slug ERROR_VARIABLE _qm_err2 GET "${_qm_photos}" ${_qm_list} ${_i} slug)
            string(JSON _photo ERROR_VARIABLE _qm_err3 GET "${_qm_photos}" ${_qm_list} ${_i} photo)
            if(_qm_err OR _qm_err2 OR _qm_err3)
                message(FATAL_ERROR "photos/photos.json entry ${_i} lacks level, slug or photo")
            endif()
            string(JSON _seed ERROR_VARIABLE _qm_noseed GET "${_qm_photos}" ${_qm_list} ${_i} seed)
            if(_qm_noseed)
                set(_seed_args --slug ${_slug})
            else()
                set(_seed_args --seed ${_seed})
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
                COMMAND levelgen --photo ${QM_PHOTOS_DIR}/${_photo} --level ${_level}
                        ${_seed_args} --out ${_out}
                DEPENDS ${QM_PHOTOS_DIR}/${_photo} levelgen
                COMMENT "Level ${_nnn} from ${_photo}"
                VERBATIM)
            list(APPEND _qm_level_outputs ${_out}/level.json)
        endforeach()
    endif()
endif()

add_custom_target(levels
    COMMAND levelgen summary --levels ${QM_LEVELS_DIR}
    DEPENDS ${_qm_level_outputs}
    COMMENT "Levels in ${QM_LEVELS_DIR}"
    VERBATIM)
