# Runs the build's photos.json reader (cmake/Photos.cmake) on TEXT written to a file in DIR and
# prints what it read: "2 entries; level 3 slug a seed 7 credit OFF; level 1 slug b". A
# malformed list stops with the reader's message, which the test then matches.
#   cmake -DSOURCE=... -DDIR=... -DTEXT=... -P read_photos.cmake
cmake_minimum_required(VERSION 3.25)
set(PROJECT_SOURCE_DIR ${SOURCE})
list(APPEND CMAKE_MODULE_PATH ${SOURCE}/cmake)
include(Photos)
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/photos.json "${TEXT}")
qm_read_photos(p FILE ${DIR}/photos.json NEED slug KEYS seed credit)
set(out "${p_COUNT} entries")
set(i 0)
while(i LESS p_COUNT)
    string(APPEND out "; level ${p_${i}_level} slug ${p_${i}_slug}")
    foreach(key seed credit)
        if(DEFINED p_${i}_${key})
            string(APPEND out " ${key} ${p_${i}_${key}}")
        endif()
    endforeach()
    math(EXPR i "${i} + 1")
endwhile()
message("${out}")
